#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the seed corpus of the fuzz targets into fuzz/corpus/<target>/.

Every frame is made up here, with made-up callsigns (N0CALL, N1CALL,
NOCLUE); nothing comes from a capture. Run it again after changing it; the
files it writes are kept in the repository. Inputs that made a target crash
are kept there too, under names beginning with "crash-", and are not
written by this script.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD


def address(text, last=False, repeated=False):
    """The 7-byte address of callsign text such as "WIDE2-2"."""
    call, _, ssid = text.partition("-")
    call = call.upper()[:6].ljust(6)
    out = bytes(ord(c) << 1 for c in call)
    byte = (int(ssid or 0) << 1) | 0x60
    if repeated:
        byte |= 0x80
    if last:
        byte |= 0x01
    return out + bytes([byte])


def frame(source, destination, path, info, sub_port=0, raw_destination=None):
    """A held KISS frame; a path entry ending in "*" has repeated it."""
    out = bytes([FEND, sub_port << 4])
    out += raw_destination if raw_destination else address(destination)
    out += address(source, last=not path)
    for i, entry in enumerate(path):
        repeated = entry.endswith("*")
        out += address(entry.rstrip("*"), last=i == len(path) - 1,
                       repeated=repeated)
    return out + b"\x03\xF0" + info + bytes([FEND])


def escaped(held):
    """The bytes of a held frame on the link."""
    out = bytearray([FEND])
    for b in held[1:-1]:
        if b == FEND:
            out += bytes([FESC, TFEND])
        elif b == FESC:
            out += bytes([FESC, TFESC])
        else:
            out.append(b)
    out.append(FEND)
    return bytes(out)


def records(*items):
    """Records of fuzz_kiss_receive: (control, bytes), split at 255 bytes."""
    out = bytearray()
    for control, data in items:
        while True:
            chunk, data = data[:255], data[255:]
            out += bytes([control, len(chunk)]) + chunk
            if not data:
                break
    return bytes(out)


# Configuration bytes of fuzz_kiss_receive (see fuzz_kiss_receive.cc).
PORTS_A, PORTS_AB, PORTS_A_TNCB, PORTS_TNCA_B = 0, 1, 2, 3
ALIASES = 0x04
FLOOD_WIDE_TRACE_TRACE = 0x08
FLOOD_CA_TRACE_WIDE = 0x10
DIRECTIONAL = 0x20
MASKS_2222_0202 = 0x40
HOLD_28, HOLD_2_5, HOLD_0_4 = 1, 2, 3
B_600, B_1_5, B_5 = 0x04, 0x08, 0x0C
CONV = 0x10
CHANNELS = 0x20  # routes, calls and rate limits; with CONV the first
                 # sending channel only receives
BEACON_PATH = 0x40
MYCALL = 0x80

# Control bytes.
PORT_B = 0x01
READ_1, READ_5 = 0x02, 0x04
SECOND_IN_STAGE = 0x08
TICK_1, TICK_3, TICK_30 = 0x10, 0x20, 0x30
CLOCK_SET_BACK = 0x40  # the clock goes back a second, and one more pass runs

TRACKER = bytes([0x8E, 0x20, 0xA6, 0x40, 0x40, 0x40, 0x60])


def kiss_receive():
    relay = frame("N1CALL-7", "APRS", ["WIDE2-2"], b"!0000.00N/00000.00W-test")
    yield "flood_duplicate_then_aged", bytes(
        [PORTS_A | ALIASES | FLOOD_WIDE_TRACE_TRACE, HOLD_28 | B_600 | MYCALL]
    ) + records(
        (0, escaped(relay)),
        (TICK_1, escaped(relay)),
        (TICK_30, escaped(frame("N1CALL", "APRS", ["WIDE1*", "WIDE2-1"],
                                b">status"))),
        (0, escaped(relay)),
    )
    yield "aliases_and_own_call", bytes(
        [PORTS_AB | ALIASES | MASKS_2222_0202, HOLD_2_5 | B_1_5 | BEACON_PATH]
    ) + records(
        (0, escaped(frame("N1CALL", "APRS", ["RELAY", "WIDE2-2"], b">via alias"))),
        (PORT_B, escaped(frame("N1CALL", "APRS", ["ECHO-3"], b">via alias with SSID", 3))),
        (TICK_3, escaped(frame("N1CALL", "APRS", ["GATE"], b">via lower-case alias", 15))),
        (0, escaped(frame("N1CALL", "APRS", ["N0CALL-10"], b">not own call"))),
        (TICK_3 | CLOCK_SET_BACK, b""),
    )
    yield "directional_paths", bytes(
        [PORTS_A | FLOOD_WIDE_TRACE_TRACE | DIRECTIONAL, HOLD_0_4 | B_5]
    ) + records(
        (0, escaped(frame("N1CALL", "APRS", ["WIDE-8"], b">north"))),
        (0, escaped(frame("N1CALL", "APRS", ["WIDE-11"], b">eight"))),
        (0, escaped(frame("N1CALL", "APRS", ["WIDE-15"], b">nine"))),
        (0, escaped(frame("N1CALL", "APRS", ["TRACE-9"], b">south"))),
        (TICK_1, escaped(frame("N1CALL", "APRS", ["WIDE-10"], b">unset"))),
    )
    yield "tracker_compression", bytes(
        [PORTS_A_TNCB | FLOOD_WIDE_TRACE_TRACE, CONV | HOLD_28]
    ) + records(
        (0, escaped(frame("N1CALL-9", "", ["WIDE2-2"], b"$GPRMC,1\r\n",
                          raw_destination=TRACKER))),
        (0, escaped(frame("N1CALL-9", "", ["WIDE1-1"], b"",
                          raw_destination=TRACKER))),
        (0, escaped(frame("N1CALL-9", "", ["N1CALL-1*", "N1CALL-2*", "WIDE3-3"], b"third",
                          raw_destination=TRACKER))),
        (PORT_B, b"hello\r\rline\r\n"),
    )
    eight = ["D%d*" % i for i in range(1, 8)] + ["TRACE3-3"]
    yield "eight_digipeaters_trace", bytes(
        [PORTS_A | FLOOD_CA_TRACE_WIDE, HOLD_28]
    ) + records(
        (0, escaped(frame("N1CALL", "APRS", eight, b">full"))),
        (0, escaped(frame("N1CALL", "APRS", eight[:7] + ["WIDE3-3"], b">w"))),
        (0, escaped(frame("N1CALL", "APRS", ["CA2-2"], b">ca"))),
    )
    escapes = frame("N1CALL", "APRS", ["WIDE2-2"], bytes([FEND, FESC, 0x41]))
    yield "escapes_and_split_reads", bytes(
        [PORTS_TNCA_B | FLOOD_WIDE_TRACE_TRACE, HOLD_28 | B_1_5]
    ) + records(
        (PORT_B | READ_1 | SECOND_IN_STAGE, escaped(escapes)),
        (PORT_B | READ_5, b"\xC0\x00\xDB\x41\xDB\xC0\xC0\xC0\x41\x42\xC0"),
        (0, b"typed line\r" + bytes(range(256))),
        (PORT_B | TICK_3, b"\x41\x42\x43\xC0\xC0\x00\xC0"),
    )
    yield "overlong_then_good", bytes(
        [PORTS_A | FLOOD_WIDE_TRACE_TRACE, HOLD_28]
    ) + records(
        (READ_5, b"\xC0" + b"\x55" * 1100),
        (0, escaped(relay)),
    )
    burst = b"".join(
        escaped(frame("N1CALL-%d" % (i % 3), "APRS", ["WIDE2-2"], b">%d!" % i,
                      sub_port=i % 4)) for i in range(12))
    yield "routes_calls_and_limits", bytes(
        [PORTS_AB | FLOOD_WIDE_TRACE_TRACE | MASKS_2222_0202,
         HOLD_28 | B_5 | CHANNELS | MYCALL]
    ) + records(
        (0, burst),
        (PORT_B, escaped(frame("N1CALL-1", "APRS", ["N0CALL-11", "WIDE2-1"],
                               b">own call of a channel", 1))),
        (0, escaped(frame("N0CALL-12", "APRS", ["WIDE1-1"], b">heard back"))),
        (0, escaped(frame("N1CALL", "APRS", [], b"}N2CALL>APRS,TCPIP:>3rd"))),
        (TICK_3, burst),
        (PORT_B | TICK_30, burst),
    )
    yield "receive_only_channel", bytes(
        [PORTS_A_TNCB | FLOOD_WIDE_TRACE_TRACE | MASKS_2222_0202,
         HOLD_28 | CHANNELS | CONV]
    ) + records((0, burst), (PORT_B, b"typed\r"), (TICK_1, burst))
    many = b"".join(
        escaped(frame("N1CALL-%d" % (i % 16), "APRS", ["WIDE1-1"],
                      b">%d" % i)) for i in range(70))
    yield "full_duplicate_table", bytes(
        [PORTS_A | FLOOD_WIDE_TRACE_TRACE, HOLD_28 | B_600]
    ) + records((0, many), (TICK_3, many[:400]))


def config():
    good = (b"MYCALL n0call-10\r\nMYALIAS relay\r\nUIFLOOD WIDE\r\n"
            b"UITRACE TRACE\r\nUINORTH N0CALL-1,WIDE2-2\r\nBT test beacon\r\n"
            b"BP WIDE1-1,WIDE2-1\r\nCOMPORTA 1\r\nBAUDA 9600\r\n"
            b"PORTA 2222\r\nCOMPORTB 2\r\nPORTB TNC\r\nHOLD 28\r\nB 600\r\n"
            b"GPSCOMPRESS conv\r\n")
    yield "full_station", good
    yield "ssid_doubled_too_big", b"COMPORTA 1\r\nMYCALL N0CALL-200\r\n"
    yield "ssid_overflow", b"COMPORTA 1\r\nMYALIAS3 N0CALL-99999\r\n"
    yield "high_byte_in_call", b"COMPORTA 1\r\nUIFLOOD W\x80IDE\r\n"
    yield "high_byte_in_path", b"UINORTH N0CALL,W\xFFIDE\r\n"
    yield "odd_line_ends", (b"mycall n1call\n\nmyalias  gate\r \r\n"
                            b"BT\ttab\rCOMPORTA 1\nPORTA TNC\rB 1.5")
    yield "address_forms", (b"MYCALL \x9C\x9E\x86\r\nBP \xAE\x92,\r\n"
                            b"UIWESTW ,,\r\nCOMPORTA 2\r\nPORTA 0202\r\n")
    yield "bad_speed", b"COMPORTA 1\r\nBAUDA 12345\r\n"
    yield "same_port_twice", b"COMPORTA 2\r\nCOMPORTB 2\r\n"
    yield "odd_numbers", (b"COMPORTA 1\r\nCOMPORTB 2\r\nB 1E-300\r\n"
                          b"HOLD 1e5\r\nPORTA 22\r\nPORTB 1111111111111112\r\n")
    yield "path_policy", (b"COMPORTA 1\r\nPORTA 2\r\nMYALIAS WIDE2-2\r\n"
                          b"UIFLOOD WIDE\r\nUITRACE TRACE\r\nMAXHOPS 2\r\n"
                          b"markused on\r\nDIRECTONLY OFF\r\nVISCOUS 1\r\n"
                          b"HOLD 30\r\n")
    yield "path_policy_refused", b"COMPORTA 1\r\nVISCOUS 31\r\nMAXHOPS \r\n"
    yield "channels", (b"MYCALL N0CALL-10\r\nCOMPORTA 1\r\nPORTA 22\r\n"
                       b"COMPORTB 2\r\nPORTB 2\r\nUIFLOOD WIDE\r\nHOLD 30\r\n"
                       b"ROUTES A/0>A/0,A/1 A/1>A/1 B/0>B/0,A/0\r\n"
                       b"CALLS A/1:N0CALL-12 B/0:n0call-13\r\n"
                       b"RATELIMIT A/0:30/10 B/0:1/1\r\nSRCRATELIMIT 600/100\r\n")
    yield "channels_refused", (b"COMPORTA 1\r\nPORTA 2\r\n"
                               b"ROUTES A/0>A/0 A/0>B/3,\r\n"
                               b"CALLS A/0:N0CALL-1 A/1:N0CALL-1\r\n"
                               b"RATELIMIT A/0:0/101\r\nSRCRATELIMIT 1/1 \r\n")
    yield "igate_two_way", (b"COMPORTA 1\r\nPORTA 2\r\nCOMPORTB 2\r\nPORTB 2\r\n"
                            b"MYALIAS RELAY\r\nIGSERVER localhost:14580\r\n"
                            b"IGLOGIN n0call-10\r\nIGPASS 12345\r\n"
                            b"IGFILTER m/50\r\nIGRX A/0,B/0\r\nIGTX A/0\r\n"
                            b"IGTXVIA WIDE1-1\r\nIGTXLIMIT 2/3\r\n")
    yield "igate_refused", (b"COMPORTA 1\r\nIGSERVER [::1:0\r\nIGPASS 99999\r\n"
                            b"IGRX C/1\r\nIGTXLIMIT 9/1\r\n")


def igate_lines():
    """Server lines for the iGate of N0CALL-10, which has heard N1CALL-7
    directly and N2CALL through a digipeater."""
    yield "messages", (b"# logresp N0CALL-10 verified\r\n"
                       b"K1CALL>APRS,TCPIP*,qAC,T2::N1CALL-7 :hello{1\r\n"
                       b"K1CALL>APRS,TCPIP*:=4903.50N/07201.75W-\r\n"
                       b"K2CALL>APRS,TCPXX*::N2CALL   :no\r\n"
                       b"N1CALL-7>APRS::N2CALL   :heard\r\n")
    yield "bulletins_and_telemetry", (b"K1CALL>APRS::BLN1     :news\n"
                                      b"K1CALL>APRS::N1CALL-7 :PARM.A,B\n"
                                      b"K1CALL>APRS,qAX::N1CALL-7 :x\n")
    yield "odd_lines", (b"\r\n>:\n:>\nA>:\nA>B:\x00\xff\n"
                        b"K1CALL>APRS::N1CALL-7 :" + b"x" * 300 + b"\n"
                        b"K1CALL>APRS::N1CALL-7 :a\rb\n")


def command_line():
    yield "help_and_keys", b"\x01help\rMYCALL\rmyalias\rpath\r\r"
    yield "backspace_and_blanks", b"\x01   \x08\x08bt \x08\rhold\x08\x08\rB\r"
    yield "extended_keys", b"\x00\x00\x48\x00\x3B\x00\x44HELP\r\x00\x50\r"
    yield "long_line", b"\x02" + b"X" * 100 + b"\r" + b"y" * 75 + b"\x08\r"
    yield "glyph_settings", b"\x02BT\rGPSCOMPRESS\rPORTA\rhold\rEND\r\x1b\t\r"
    yield "address_form_settings", b"\x03MYCALL\rUIFLOOD\rUINORTH\rend\rHELP\r"


def dictionary_entry(data):
    return '"' + "".join(
        chr(b) if 0x20 <= b < 0x7F and chr(b) not in '"\\' else "\\x%02X" % b
        for b in data) + '"'


def dictionaries():
    """Tokens that help libFuzzer build inputs: addresses of the aliases the
    configurations use, KISS escapes, key names and commands."""
    kiss = [b"\x03\xF0", b"\xC0\x00", b"\xDB\xDC", b"\xDB\xDD", TRACKER,
            address("APRS")]
    for text in ["WIDE1-1", "WIDE2-2", "WIDE3-3", "WIDE-8", "WIDE-15", "TRACE3-3",
                 "TRACE-9", "CA2-2", "RELAY", "ECHO-3", "GATE", "NOCLUE-10",
                 "N0CALL-10"]:
        kiss.append(address(text))
        kiss.append(address(text, last=True))
        kiss.append(address(text, repeated=True))
    keys = [b"MYCALL", b"MYALIAS", b"MYALIAS1", b"MYALIAS6", b"UINORTH",
            b"UISOUTH", b"UIEAST", b"UIWEST", b"UINORTHW", b"UISOUTHW",
            b"UIEASTW", b"UIWESTW", b"BAUDA", b"COMPORTA", b"PORTA", b"BT",
            b"BP", b"UIFLOOD", b"UITRACE", b"GPSCOMPRESS", b"BAUDB",
            b"COMPORTB", b"PORTB", b"MAXHOPS", b"MARKUSED", b"DIRECTONLY",
            b"VISCOUS", b"ROUTES", b"CALLS", b"RATELIMIT", b"SRCRATELIMIT",
            b"HOLD", b"B"]
    config = keys + [b"\r\n", b"TNC", b"CONV", b"ON", b"OFF", b"9600", b"-15", b"1E",
                     b"COMPORTA 1\r\n", b"COMPORTB 2\r\n", b"A/1", b">", b",",
                     b":", b"/", b"A/0>A/0,A/1", b"A/1:N0CALL-12", b"30/10",
                     b"600/100"]
    command = keys + [b"END", b"HELP", b"\r", b"\x08", b"\x00\x48"]
    config += [b"IGSERVER", b"IGLOGIN", b"IGPASS", b"IGFILTER", b"IGRX",
               b"IGTX", b"IGTXVIA", b"IGTXLIMIT", b"A/0", b"B/15", b"6/10",
               b"-1", b"IGSERVER localhost\r\nIGPASS 1\r\n"]
    igate = [b"# logresp ", b" verified", b" unverified", b"::", b"TCPIP*",
             b"TCPXX", b"NOGATE", b"RFONLY", b"qAX", b"qAC", b"N1CALL-7 ",
             b"N2CALL   ", b"N0CALL-10", b"BLN", b"PARM.", b"}", b"!", b"=",
             b"\r\n"]
    return {"fuzz_kiss_receive": kiss, "fuzz_config": config,
            "fuzz_command_line": command, "fuzz_igate_lines": igate}


def write(target, seeds):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    for name, data in seeds:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write("fuzz_kiss_receive", kiss_receive())
    write("fuzz_config", config())
    write("fuzz_command_line", command_line())
    write("fuzz_igate_lines", igate_lines())
    for target, tokens in dictionaries().items():
        with open(os.path.join(HERE, target + ".dict"), "w") as f:
            for token in tokens:
                f.write(dictionary_entry(token) + "\n")
