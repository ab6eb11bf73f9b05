// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/real_platform.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>

#include "base/failure.h"
#include "platform/files.h"
#include "platform/serial_port.h"
#include "platform/signals.h"
#include "platform/tcp_port.h"

namespace hopstone {
double SystemClock::SecondsSinceMidnight() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The local time of day changes its offset only with the second (daylight
  // saving, a new day), so the offset is worked out once per second.
  if (now.tv_sec != last_time_) {
    last_time_ = now.tv_sec;
    time_t seconds = now.tv_sec;
    tm local{};
    localtime_r(&seconds, &local);
    double of_day = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec;
    midnight_offset_ = of_day - static_cast<double>(now.tv_sec);
  }
  return static_cast<double>(now.tv_sec) + midnight_offset_ +
         static_cast<double>(now.tv_nsec) / 1e9;
}

double SystemClock::MonotonicSeconds() { return hopstone::MonotonicSeconds(); }

double UnixSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) +
         static_cast<double>(now.tv_nsec) / 1e9;
}

DevicePortOpener::DevicePortOpener(std::string com1, std::string com2)
    : devices_{std::move(com1), std::move(com2)} {}

ByteChannel* DevicePortOpener::Open(int com_number, int baud) {
  if (com_number < 1 || com_number > 2) {
    throw Failure(kDeviceUnavailable,
                  "no serial port " + std::to_string(com_number));
  }
  const std::string& device = devices_[com_number - 1];
  // The other port's device, under the same path or another, is held by
  // this program, not another one; the other port's TCP TNC (the same text)
  // is the same radio, whose every frame would go out twice.
  int other = 2 - com_number;
  if (opened_[other] && NameOneFile(device, devices_[other])) {
    throw Failure(kFileAlreadyOpen,
                  "cannot open " + device + " as serial port " +
                      std::to_string(com_number) + ": it is serial port " +
                      std::to_string(other + 1) + " already (--com" +
                      std::to_string(other + 1) + ")");
  }
  switch (PortKindOf(device).kind) {
    case PortKind::kTcp:
      ports_.push_back(std::make_unique<TcpPort>(device));
      break;
    case PortKind::kPty:
    case PortKind::kSerialDevice:
      ports_.push_back(std::make_unique<SerialPort>(device, baud));
      break;
  }
  opened_[com_number - 1] = true;
  return ports_.back().get();
}

void DevicePortOpener::CloseAll() noexcept {
  ports_.clear();
  opened_[0] = opened_[1] = false;
}

bool DevicePortOpener::UsesSpeed(int com_number) const {
  return com_number < 1 || com_number > 2 ||
         PortKindOf(devices_[com_number - 1]).uses_speed;
}

void DevicePortOpener::AddPollFds(std::vector<pollfd>& fds) const {
  for (const auto& port : ports_) {
    short events = port->PollEvents();
    // A descriptor of -1 (a link that is down) is passed over by poll.
    fds.push_back({events != 0 ? port->fd() : -1, events, 0});
  }
}

void DevicePortOpener::Polled(const pollfd* entries) {
  for (size_t i = 0; i < ports_.size(); ++i) {
    if (entries[i].fd >= 0) ports_[i]->Polled(entries[i].revents);
  }
}

double DevicePortOpener::MaxWait() const {
  for (const auto& port : ports_) {
    if (!port->connected()) return 1;
  }
  return 1e9;
}

void PollWaiter::Wait(double seconds) {
  fds_.clear();
  starts_.clear();
  for (PollSource* source : sources_) {
    starts_.push_back(fds_.size());
    source->AddPollFds(fds_);
    seconds = std::min(seconds, source->MaxWait());
  }
  fds_.push_back({SignalWakeFd(), POLLIN, 0});
  int timeout_ms = static_cast<int>(std::ceil(seconds * 1000));
  // A signal ends the wait early (EINTR, or its byte in the pipe); the cycle
  // then looks at it.
  int ready = ::poll(fds_.data(), fds_.size(), timeout_ms);
  if (ready <= 0) return;
  for (size_t i = 0; i < sources_.size(); ++i) {
    sources_[i]->Polled(fds_.data() + starts_[i]);
  }
  if (fds_.back().revents != 0) DrainSignalWakes();
}

}  // namespace hopstone
