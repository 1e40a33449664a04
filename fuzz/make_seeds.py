#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from
the fixtures of the tests: the replies, frames, files, requests and answers
the tests feed to the same code. Run it again after changing a fixture or the
input layout of a target (see fuzz/support/fuzz_support.h: one byte a choice,
two when it has more than 256 outcomes, a piece of bytes after its length)."""

import pathlib
import re
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
TESTS = ROOT / "tests"
CORPUS = ROOT / "fuzz" / "corpus"
DICTS = ROOT / "fuzz" / "dict"


def bus_crc(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return bytes([crc & 0xFF, crc >> 8])


def fr_crc(data):
    crc = 0xFFFF
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def fr_frame(code, data):
    length = len(data) + 1
    body = bytes([length >> 8, length & 0xFF, code]) + data
    crc = fr_crc(body)
    return bytes([0xB6, 0x29]) + body + bytes([crc & 0xFF, crc >> 8])


def hex_bytes(text):
    return bytes.fromhex(text.replace(" ", ""))


def fixture_replies(path):
    """(code, data) of every `Reply(0xCC, [WithOk(]Hex("..."))` of a test file."""
    pattern = re.compile(r'Reply\((0x[0-9A-Fa-f]{2}),\s*(WithOk\()?Hex\("([0-9A-Fa-f ]*)"\)')
    replies = []
    for match in pattern.finditer(path.read_text(encoding="utf-8")):
        data = hex_bytes(match.group(3))
        if match.group(2):
            data += b"Ok"
        replies.append((int(match.group(1), 16), data))
    return replies


def length(value, most):
    """A piece's length as the target reads it."""
    return bytes([value >> 8, value & 0xFF]) if most > 255 else bytes([value])


def reply_step(code, data):
    # step 3 (a reply), from the frame's own address, code, data
    return bytes([3, 1, code]) + length(len(data), 80) + data


def link_steps(replies):
    steps = b""
    for code, data in replies:
        # the request goes out, the command at the head goes out, the reply
        steps += bytes([1, 0]) + reply_step(code, data[:80])
    return steps


def write(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def in_groups(items, size):
    return [items[i:i + size] for i in range(0, len(items), size)]


def post_seeds():
    replies = fixture_replies(TESTS / "devices/post/post_replies_test.cpp")
    for index, group in enumerate(in_groups(replies, 6)):
        for version in (70, 80):
            for setting in (0, 1):
                header = bytes([setting, 1, version, 5])
                write("post_reply", f"replies_{index}_v{version}_{setting}",
                      header + link_steps(group))
    return replies


def exch_status(version, state, summa, card=0, post=0, receipt=0):
    d = bytearray(17 if version >= 76 else 15)
    d[0] = state
    d[4], d[5] = receipt >> 8 & 0xFF, receipt & 0xFF
    d[7], d[8] = summa >> 8 & 0xFF, summa & 0xFF
    d[11], d[12] = card, post
    if len(d) == 17:
        d[13], d[14] = summa >> 24 & 0xFF, summa >> 16 & 0xFF
        d[15:17] = b"Ok"
    else:
        d[13:15] = b"Ok"
    return bytes(d)


def exch_seeds():
    replies = fixture_replies(TESTS / "devices/exchange/exch_frame_test.cpp")
    replies += fixture_replies(TESTS / "devices/exchange/exch_money_test.cpp")
    for version in (70, 80):
        statuses = [(0x50, exch_status(version, state, summa, card, post, receipt))
                    for state, summa, card, post, receipt in
                    ((0, 0, 0, 0, 0), (1, 100, 0, 0, 0), (2, 250, 1, 0, 0),
                     (3, 250, 0, 1, 0), (4, 70000, 0, 2, 7), (5, 40, 0, 0, 3))]
        card = (0x53, bytes([0, 0, 0x10, 0x01]) + b"Ok")
        header = bytes([1, 1, 0, 1, 1, 1, version])
        write("exch_reply", f"statuses_v{version}", header + link_steps(statuses + [card]))
        for index, group in enumerate(in_groups(replies, 6)):
            write("exch_reply", f"replies_{index}_v{version}", header + link_steps(group))
    return replies


def dust_status_new(master, summa, bonus=0, card=0):
    d = bytearray(13)
    d[0] = d[1] = master
    d[7], d[8] = summa >> 8 & 0xFF, summa & 0xFF
    d[9], d[10] = bonus >> 8 & 0xFF, bonus & 0xFF
    d[11] = card
    return bytes(d) + b"Ok"


def dust_status_old(x, master, slave, summa, time_paid=0, card=0):
    d = bytearray(13)
    d[0], d[1], d[2] = x, master, slave
    d[7], d[8] = time_paid >> 8 & 0xFF, time_paid & 0xFF
    d[9], d[10] = summa >> 8 & 0xFF, summa & 0xFF
    d[11] = card
    return bytes(d) + b"Ok"


def dust_seeds():
    replies = fixture_replies(TESTS / "devices/vacuum/dust_replies_test.cpp")
    card = (0x53, bytes([0, 0, 0x10, 0x01]) + b"Ok")
    for new_price in (0, 1):
        for layout1 in (0, 1):
            header = bytes([new_price, layout1, 1])
            if new_price:
                statuses = [(0x50, dust_status_new(m, s, b, c))
                            for m, s, b, c in ((1, 0, 0, 0), (2, 120, 10, 1), (3, 60, 0, 0))]
            else:
                statuses = [(0x50, dust_status_old(x, m, sl, s, t, c))
                            for x, m, sl, s, t, c in
                            ((0, 1, 1, 0, 0, 0), (1, 2, 2, 120, 30, 1), (2, 3, 3, 60, 10, 0))]
            write("dust_reply", f"statuses_{new_price}{layout1}",
                  header + link_steps(statuses + [card] + statuses[1:]))
            for index, group in enumerate(in_groups(replies, 6)):
                write("dust_reply", f"replies_{index}_{new_price}{layout1}",
                      header + link_steps(group))
    return replies


def bus_seeds(post, exch, dust):
    packets = {0: [bytes([5, c]) + d for c, d in post],
               1: [bytes([30, c]) + d for c, d in exch],
               2: [bytes([40, c]) + d for c, d in dust]}
    broadcast = bytes([0xAE, 7, 0x21, 0, 0]) + bus_crc(bytes([0xAE, 7, 0x21, 0, 0]))
    for mode, items in packets.items():
        for index, group in enumerate(in_groups(items, 8)):
            for setting in (0, 1):
                # post 5, terminal 30, vacuum post 40, versions, mode, settings
                header = bytes([4, 0, 5, 80, 5, 80, mode, setting, 1, 0, 0xAE])
                steps = b""
                for packet in group + [broadcast[:-2] + bus_crc(broadcast[:-2])]:
                    whole = packet + bus_crc(packet)
                    half = len(whole) // 2
                    steps += bytes([0]) + bytes([2, half]) + whole[:half]
                    steps += bytes([2, len(whole) - half]) + whole[half:]
                write("bus_receive", f"mode{mode}_{index}_{setting}", header + steps)


def desk_seeds():
    def frame(digits, last=b"\x03"):
        return b"\x02xy" + digits + b"\r\n" + last
    cases = [frame(b"00A1B2C3"), frame(b"FFA1B2C3"), frame(b"00a1B2C3"),
             frame(b"00A1B2C3", b"\x04"), b"\x11\x7f" + frame(b"00000010")]
    for index, data in enumerate(cases):
        # one read of up to 32 bytes, then the same frame in two reads
        seed = bytes([1, len(data)]) + data
        seed += bytes([1, 5]) + data[:5] + bytes([1, len(data) - 5]) + data[5:]
        write("desk_reader", f"frame_{index}", seed)


def config_seeds():
    keys = sorted(set(re.findall(r'"([a-z][a-z0-9_]+)"',
                                 (ROOT / "src/data/config_keys.cpp").read_text(encoding="utf-8"))))
    attributes = " ".join(f'{key}="1"' for key in keys)
    counts = 'devices_count="2" exchange_count="1" dust_count="1"'
    for name, body in (("all_keys", attributes), ("counts", counts + ' device_addr_1="5"'),
                       ("skeleton", "")):
        text = ('<?xml version="1.0" encoding="windows-1251"?>\r\n<config>\r\n'
                f'<data {body}/>\r\n</config>\r\n')
        write("config", name, text.encode("cp1251"))
    return keys


def trelvin_seeds():
    ini = ("[TermOpt]\nHEXASCII=2\nwriteData=0\nhint_data=1\nshowWrite=0\npause_m=50\n"
           "len_str=1024\nauto_scr=1\nwr_tp=1\nwr_cycle=0\nwr_pause=0x3E8\nprcB=1\nprcP=1\n"
           "delim=;\nkr_bt=0x7E\nexptp=0\ntypeofexp=0\nshowhint=1\n\n[PortPrm]\n"
           "Name=/dev/ttyUSB0\nBaudRate=115200\nByteSize=8\nParity=0\nStopBits=0\nnoRTSDTR=0\n")
    write("trelvin_text", "ini", b"\x00" + ini.encode())
    write("trelvin_text", "ini_crlf", b"\x00" + ini.replace("\n", "\r\n").encode())
    write("trelvin_text", "hex", b"\x01" + b"40 01 2A FF")
    write("trelvin_text", "ascii", b"\x02" + b"AT+RST\r\n")
    write("trelvin_text", "dec", b"\x03" + b"064.001.042.255")


def card_seeds():
    header = "; №;Имя;Сумма;Дата;;;Актив;Тип.исп;Бонус %;ID;EMAIL;PHONE;SUMMA\r\n"
    good = "1;1001;\"Иванов; Пётр \"\"Гонщик\"\"\";10;;;;V;Бонус;5;0;a@b.ru;;250\r\n"
    skipped = "2;12;short;;;;;;;;;;;\r\n3;0000;zero;;;;;;;;;;;\r\n"
    bad = "4;1002;Сидоров;unquoted;;;;V;;;;;;;;\r\n"
    write("card_import", "utf8_bom", b"\xef\xbb\xbf" + (header + good + skipped).encode())
    write("card_import", "cp1251", (header + good).encode("cp1251"))
    write("card_import", "faulty", (header + good + bad).encode())
    write("card_import", "open_quote", (header + "1;\"1003;x;;;;;;;;;;;\n").encode())


def http_seeds():
    requests = [r'{"action":"get_order_list"}', r'{"action":"get_state"}',
                r'{"action":"get_state_autopay"}', r'{"action":"start_task","task_id":2}',
                r'{"action":"start_task","task_id":0}',
                r'{"action":"set_car_number_autopay","car_number":"А123ВС77"}',
                r'{"action":"set_car_number_autopay","car_number":"a\"b\\c"}',
                r'{"action":7}']
    plates = b"".join(bytes([len(p)]) + p for p in (b"A111AA", "В222ВВ".encode(), b'q"\\'))
    for index, request in enumerate(requests):
        raw = request.encode()
        query = ("json=" + "".join(c if c.isalnum() else "%%%02X" % ord(c)
                                   for c in request if ord(c) < 128)).encode()
        seed = bytes([1]) + plates
        seed += bytes([1]) + length(len(raw), 6000) + raw
        seed += bytes([0]) + length(len(query), 6000) + query
        write("http_request", f"request_{index}", seed)


def server_answer_seeds():
    answers = [r'{"status":"success"}', r'{"status":"error"}', r'{"errcode":200,"errmes":"ok"}',
               r'{"balance":"0","discount":"15","enabled":true,"cardId":"c-1",'
               r'"readableName":"Иван"}',
               r'{"balance":"100","enabled":"true"}',
               r'{"status":"success","date":"2026-06-15 12:00:00","list":[{"card_number":"10200",'
               r'"id_card":"7","name":"Имя 10200","phone":"","email":"","summa":"200",'
               r'"use_type":"0","bonus":"0","is_active":"1","created_at":"2026-06-15 12:00:00",'
               r'"updated_at":"2026-06-15 11:00:00"},{"card_number":4294967295,"summa":1e20}]}']
    for index, answer in enumerate(answers):
        write("server_answer", f"answer_{index}", answer.encode())


def video_seeds():
    events = ("<EventInfos><EventInfo><CameraID>cam-1</CameraID><ShortDescription>А111АА"
              "</ShortDescription><Type>1</Type></EventInfo><EventInfo><ShortDescription>"
              "В222ВВ</ShortDescription></EventInfo><EventInfo><CameraID>cam-3</CameraID>"
              "<ShortDescription>#######</ShortDescription></EventInfo></EventInfos>")
    state = "<CameraStateInfo><ID>cam-1</ID><State>Writing</State></CameraStateInfo>"
    write("video_answer", "events", events.encode())
    write("video_answer", "events_bom", b"\xef\xbb\xbf" + events.encode())
    write("video_answer", "state", state.encode())


def fr_seeds():
    frames = [fr_frame(0, bytes(17) + bytes([4, 0, 0, 0])), fr_frame(0, hex_bytes("01 02 00 05 00")),
              fr_frame(0, bytes([1])), fr_frame(0, bytes([0x10, 0x27, 0, 0, 0, 0x20, 0x4E, 0, 0])),
              fr_frame(1, bytes([0x16])), fr_frame(0, b"")]
    for index, frame in enumerate(frames):
        # without a log; noise, then the frame in two chunks
        seed = bytes([0, 1, 1, 2]) + b"\x00\x55"
        half = len(frame) // 2
        seed += bytes([1, 1, half]) + frame[:half] + bytes([1, 1, len(frame) - half]) + frame[half:]
        write("fr_reply", f"frame_{index}", seed)


def smtp_seeds():
    sessions = [["220 mail.example ESMTP", "250-mail.example", "250-STARTTLS", "250 AUTH PLAIN",
                 "250 OK", "354 Go ahead", "250 Message accepted", "221 Bye"],
                ["220 mail.example ESMTP", "250 OK", "550 5.1.1 No such user", "221 Bye"]]
    for index, lines in enumerate(sessions):
        text = "".join(line + "\r\n" for line in lines).encode()
        seed = b""
        for piece in (text[i:i + 23] for i in range(0, len(text), 23)):
            seed += length(len(piece), 300) + piece
        write("smtp_reply", f"session_{index}", seed)


def dict_entry(token):
    if isinstance(token, str):
        token = token.encode()
    return '"' + "".join(chr(b) if 32 <= b < 127 and chr(b) not in '"\\' else "\\x%02X" % b
                         for b in token) + '"'


def write_dict(target, tokens):
    DICTS.mkdir(parents=True, exist_ok=True)
    lines = [dict_entry(token) for token in dict.fromkeys(tokens)]
    (DICTS / f"{target}.dict").write_text("\n".join(lines) + "\n")


def dictionaries(config_keys):
    ok = [b"Ok"]
    frame_codes = [bytes([c]) for c in (0x21, 0x22, 0x26, 0x27, 0x29, 0x2C, 0x4A, 0x4D, 0x50,
                                        0x53, 0x61, 0x62, 0x63, 0x64, 0x65, 0x81, 0x82, 0x83,
                                        0x85, 0x86, 0x87, 0x8A, 0x8C, 0xE6)]
    write_dict("bus_receive", ok + frame_codes + [b"\xAE", b"\x00\x00"])
    for target in ("post_reply", "exch_reply", "dust_reply"):
        write_dict(target, ok + [b"\x03" + c for c in frame_codes] + [b"\xFF\xFF", b"\x00\x00"])
    write_dict("desk_reader", [b"\x02", b"\x0D\x0A\x03", b"00A1B2C3", b"FFFFFFFF"])
    write_dict("fr_reply", [b"\xB6\x29", b"\xB6\x29\x00\x01\x00", b"\x00\x05", b"\x16"])
    write_dict("config", ['<?xml version="1.0" encoding="windows-1251"?>', "<config>",
                          "</config>", "<data ", "/>", '="', '_1="', '_29="', '="-1"',
                          '="2147483648"', '="0x10"', "&#10;", "&amp;"] +
               [key + '="' for key in config_keys])
    write_dict("trelvin_text", ["[TermOpt]", "[PortPrm]", "=", "0x", ";", "\r\n", " ", ".",
                                "HEXASCII=", "writeData=", "pause_m=", "len_str=", "wr_tp=",
                                "kr_bt=", "delim=", "BaudRate=", "ByteSize=", "Parity=",
                                "StopBits=", "Name=", "FF", "255", "256"])
    write_dict("card_import", [";", '"', '""', "\r\n", ";V;", "Бонус", "Обычн.", "\xEF\xBB\xBF",
                               "-2147483648", "16777216", "4294967296"])
    write_dict("http_request", ["json=", "&", "%22", "%7B", "%7D", "+", '"action"', '"task_id"',
                                '"car_number"', '"get_order_list"', '"start_task"',
                                '"get_state"', '"get_state_autopay"',
                                '"set_car_number_autopay"', "\\u0000", '\\"', "1e308"])
    write_dict("server_answer", ['"status"', '"success"', '"errcode"', '"errmes"', '"balance"',
                                 '"discount"', '"enabled"', '"readableName"', '"cardId"',
                                 '"date"', '"list"', '"card_number"', '"updated_at"',
                                 '"summa"', '"bonus"', '"use_type"', '"is_active"',
                                 '"2026-06-15 12:00:00"', "1e20", "-0", "4294967296"])
    write_dict("video_answer", ["<EventInfos>", "</EventInfos>", "<EventInfo>", "</EventInfo>",
                                "<CameraID>", "</CameraID>", "<ShortDescription>",
                                "</ShortDescription>", "<CameraStateInfo>", "<ID>", "</ID>",
                                "<State>", "</State>", "Writing", "#######", "<![CDATA[",
                                "&#x0;"])
    write_dict("smtp_reply", ["\r\n", "250 ", "250-", "354 ", "421 ", "550 ", "5.1.1 ", "4.7.0 "])


def main():
    if CORPUS.exists():
        shutil.rmtree(CORPUS)
    if DICTS.exists():
        shutil.rmtree(DICTS)
    post = post_seeds()
    exch = exch_seeds()
    dust = dust_seeds()
    bus_seeds(post, exch, dust)
    desk_seeds()
    dictionaries(config_seeds())
    trelvin_seeds()
    card_seeds()
    http_seeds()
    server_answer_seeds()
    video_seeds()
    fr_seeds()
    smtp_seeds()


if __name__ == "__main__":
    main()
