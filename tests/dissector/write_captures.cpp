// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// write_captures DIR [CORPUS_FILE...]: the captures the dissector test reads
// with tshark and with `jrvbench read`. Each packet of a case list travels on
// a connection of its own, so that a packet that leaves its stream unfinished
// holds up no other.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../analyser/listing_cases.h"
#include "../capture/capture_builder.h"
#include "codec/message_catalogue.h"
#include "codec/wire_text.h"

namespace jrv::test {
namespace {

constexpr uint16_t OTHER_PORT = 5555;  // found by the heuristic alone

Bytes Str(const Bytes& text) {
    Bytes out{static_cast<uint8_t>(text.size() >> 8), static_cast<uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

Bytes Wire(std::string_view utf8, WireEncoding encoding) {
    const std::string wire = ToWireText(utf8, encoding);
    return Bytes(wire.begin(), wire.end());
}

// The type byte, the remaining length in 7-bit groups, the body.
Bytes Packet(uint8_t type, const Bytes& body) {
    Bytes packet = MakePacket(type, 0);
    packet.pop_back();
    size_t value = body.size();
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value > 0) byte |= 0x80;
        packet.push_back(byte);
    } while (value > 0);
    packet.insert(packet.end(), body.begin(), body.end());
    return packet;
}

bool FromDevice(const Bytes& packet) {
    if (packet.empty()) return true;
    const MessageTypeInfo* info = FindMessageType(packet[0]);
    return info == nullptr || info->sentByDevice;
}

// Each packet alone on its connection, sent whole.
void OnePerConnection(const std::vector<Bytes>& packets, const std::string& path) {
    std::vector<Frame> frames;
    uint16_t port = 20000;
    for (const Bytes& packet : packets) {
        Conversation talk(frames, "192.0.2.10", port++, "192.0.2.1");
        talk.Handshake();
        if (!packet.empty()) talk.Send(FromDevice(packet), packet);
        talk.Fin(true);
        talk.Fin(false);
    }
    NumberTimes(frames);
    WriteCapture(path, Link::ETHERNET, frames);
}

// Every message type and save form with texts in the encoding.
std::vector<Bytes> TextPackets(WireEncoding e) {
    const Bytes device = Str(Wire("设备一号", e));
    const Bytes name = Str(Text("JRV"));
    const Bytes json1 =
        Wire(R"({"datastreams":[{"id":"温度","datapoints":[{"at":"2013-04-22 22:22:22","value":36.5}]}]})", e);
    return {
        Packet(MSG_CONNECT, Cat({name, Hex("01 40 01 2C"), device, Str(Wire("密钥", e))})),
        Packet(MSG_CONNECT, Cat({name, Hex("01 C0 01 2C 00 07"), Str(Wire("用户甲", e)), Str(Wire("授权", e))})),
        Packet(MSG_CONNECT_RESP, Hex("00 00")),
        Packet(MSG_CONNECT_RESP, Cat({Hex("01 00"), Str(Wire("授权码一", e))})),
        Packet(MSG_PUSH_DATA, Cat({device, Hex("01 02 03")})),
        Packet(MSG_CLOSE, Hex("05")),
        Packet(MSG_SAVE_DATA, Cat({Hex("C0"), device, Hex("00 2A 01"), Str(json1)})),
        Packet(MSG_SAVE_DATA, Cat({Hex("80"), device, Hex("02"), Str(Wire("描述", e)), Hex("00 00 00 03 0A 0B 0C")})),
        Packet(MSG_SAVE_DATA, Cat({Hex("40 00 07 03"), Str(Wire(R"({"温度":22.5,"湿度":"95%"})", e))})),
        Packet(MSG_SAVE_DATA, Cat({Hex("00 04"), Str(Wire(R"({"温度":{"2015-03-22 22:31:12":22.5}})", e))})),
        Packet(MSG_SAVE_DATA, Cat({Hex("00 05 00 0C"), Hex("2C 3B"), Wire("温度,22;", e)})),
        Packet(MSG_SAVE_DATA, Cat({Hex("00 06 10 01 05 08 03 09 00 0A"), Hex("2C 3B"), Wire("湿度,9", e)})),
        Packet(MSG_SAVE_DATA, Hex("00 07 10 01 05 08 03 09 00 02 00 01 00 00 C0 3F 00 02 00 00 80 7F")),
        Packet(MSG_SAVE_DATA_RESP, Hex("40 00 2A 00")),
        Packet(MSG_SAVE_DATA_RESP, Hex("40 00 2A 01")),
        Packet(MSG_SAVE_DATA_RESP, Hex("00")),
        Packet(MSG_CMD_REQ, Cat({Str(Wire("命令一", e)), Hex("00 00 00 02 68 69")})),
        Packet(MSG_CMD_RESP, Str(Wire("命令一", e))),
        Packet(MSG_PING, {}),
        Packet(MSG_PING_RESP, {}),
        // Faults of the JSON forms and of the texts.
        Packet(MSG_SAVE_DATA, Cat({Hex("00 01"), Str(Wire(R"({"数据":1})", e))})),
        Packet(MSG_SAVE_DATA, Cat({Hex("00 03"), Str(Wire("不是json", e))})),
        Packet(MSG_SAVE_DATA, Cat({Hex("00 04"), Str(Wire(R"({"温度":{"昨天":1}})", e))})),
        Packet(MSG_CONNECT, Cat({Str(Wire("协议", e)), Hex("01 40 01 2C")})),
    };
}

// JSON texts at the edges of the parse the forms' checks rest on: nesting,
// escapes, numbers, names without letter case, a byte-order mark, what
// follows the value.
std::vector<Bytes> JsonEdgePackets() {
    const std::string deep(1000, '['), deepEnd(1000, ']');
    const std::string form1 = R"({"datastreams":[{"id":"t","datapoints":[{"value":1}]}]})";
    const std::vector<std::pair<uint8_t, std::string>> texts = {
        {3, deep + deepEnd},
        {3, "[" + deep + deepEnd + "]"},
        {3, R"({"\u0041":1})"},
        {3, R"({"\u0000":1})"},
        {3, R"({"\ud83d\ude00":1})"},
        {3, R"({"\ud83d":1})"},
        {3, R"({"\udc00":1})"},
        {3, R"({"a\q":1})"},
        {3, R"({"a":1.})"},
        {3, R"({"a":-.5e3})"},
        {3, R"({"a":-})"},
        {3, R"({"a":01})"},
        {3, R"({"a":1e})"},
        {3, R"({"a":1x})"},
        {3, R"({"a":1} trailing)"},
        {3, "\xEF\xBB\xBF{\"a\":1}"},
        {3, " \t\r\n{\"a\" : [ true , false , null ] }"},
        {3, R"({"a":"unterminated})"},
        {3, R"([1,2])"},
        {3, R"("text")"},
        {3, ""},
        {1, R"({"DataStreams":[{"ID":"t","DataPoints":[{"VALUE":1}]}]})"},
        {1, R"({"datastreams":{"s":{"id":1,"datapoints":[{"value":2}]}}})"},
        {1, R"({"datastreams":[{"id":"t","datapoints":[{"value":1},{"value":2}]}]})"},
        {1, R"({"datastreams":[{"id":"t","datapoints":[1]}]})"},
        {1, form1.substr(0, form1.size() - 1)},
        {4, R"({"a":{"15-3-22 2:31:12":1}})"},
        {4, R"({"a":{"2015-03-22 22:31:12 ":1}})"},
        {4, R"({"a":{"20150-03-22 22:31:12":1}})"},
        {4, R"({"a":{"":1}})"},
        {4, R"({"a":[1]})"},
        {4, R"({"a":{"2015-03-22 22:31:12":1},"b":{"x":1}})"},
    };
    std::vector<Bytes> packets;
    for (const auto& [type, text] : texts)
        packets.push_back(Packet(MSG_SAVE_DATA, Cat({Bytes{0x00, type}, Str(Text(text))})));
    return packets;
}

// One connection: a long packet cut into many segments, many packets in one
// segment, and a packet that ends in the segment where the next begins.
void WriteSegments(const std::string& path) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1");
    talk.Handshake();
    const Bytes connect = Packet(MSG_CONNECT, Cat({Str(Text("JRV")), Hex("01 40 01 2C"), Str(Text("dev")),
                                                   Str(Text("key"))}));
    for (const uint8_t byte : connect) talk.Send(true, Bytes{byte});  // one byte per segment
    const Bytes binary(100000, 0x5A);
    const Bytes big = Packet(MSG_SAVE_DATA, Cat({Hex("00 02"), Str(Text("big")), Hex("00 01 86 A0"), binary}));
    for (size_t at = 0; at < big.size(); at += 1400)
        talk.Send(true, std::span<const uint8_t>(big).subspan(at, std::min<size_t>(1400, big.size() - at)));
    Bytes many;
    for (int i = 0; i < 40; ++i) {
        const Bytes ping = Packet(MSG_PING, {});
        const Bytes save = Packet(MSG_SAVE_DATA, Cat({Hex("40"), Hex("00"), Hex("05 00 05"), Hex("2C 3B 61 62 63")}));
        many.insert(many.end(), ping.begin(), ping.end());
        many.insert(many.end(), save.begin(), save.end());
    }
    const Bytes tail = Packet(MSG_CMD_RESP, Cat({Str(Text("cmd")), Hex("00 00 00 04 61 62 63 64")}));
    many.insert(many.end(), tail.begin(), tail.begin() + 5);
    talk.Send(true, many);
    talk.Send(true, Cat({Bytes(tail.begin() + 5, tail.end()), Packet(MSG_PING, {})}));
    Bytes answers;
    for (int i = 0; i < 30; ++i) {
        const Bytes ack = Packet(MSG_SAVE_DATA_RESP, Hex("40 00 05 00"));
        answers.insert(answers.end(), ack.begin(), ack.end());
    }
    talk.Send(false, answers);
    talk.Fin(true);
    talk.Fin(false);
    NumberTimes(frames);
    WriteCapture(path, Link::ETHERNET, frames);
}

// A connection on another port, known by its connect request.
void WriteOtherPort(const std::string& path) {
    std::vector<Frame> frames;
    Conversation talk(frames, "192.0.2.10", 40000, "192.0.2.1", OTHER_PORT);
    talk.Handshake();
    talk.Send(true, Packet(MSG_CONNECT, Cat({Str(Text("JRV")), Hex("01 40 01 2C"), Str(Text("d")), Str(Text("k"))})));
    talk.Send(false, Packet(MSG_CONNECT_RESP, Hex("00 00")));
    talk.Send(true, Packet(MSG_SAVE_DATA, Cat({Hex("40 00 09 05 00 05"), Hex("2C 3B 61 62 63")})));
    talk.Send(false, Packet(MSG_SAVE_DATA_RESP, Hex("40 00 09 00")));
    talk.Fin(true);
    talk.Fin(false);
    NumberTimes(frames);
    WriteCapture(path, Link::ETHERNET, frames);
}

// What reassembly must not wait for: a packet announcing more than the
// longest allowed, and a remaining length of five bytes; what follows either
// in its direction is not cut.
void WriteFramingFaults(const std::string& path) {
    std::vector<Frame> frames;
    Conversation big(frames, "192.0.2.10", 40001, "192.0.2.1");
    big.Handshake();
    big.Send(true, Cat({Hex("80 80 80 80 0A"), Bytes(100, 0)}));  // 20 MiB announced
    big.Send(true, Packet(MSG_PING, {}));
    Conversation bad(frames, "192.0.2.10", 40002, "192.0.2.1");
    bad.Handshake();
    bad.Send(true, Hex("C0 FF FF FF FF 01 00"));
    bad.Send(true, Packet(MSG_PING, {}));
    bad.Send(false, Packet(MSG_PING_RESP, {}));  // the other direction is cut as before
    NumberTimes(frames);
    WriteCapture(path, Link::ETHERNET, frames);
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace
}  // namespace jrv::test

int main(int argc, char** argv) {
    using namespace jrv::test;
    if (argc < 2) {
        std::fputs("usage: write_captures DIR [CORPUS_FILE...]\n", stderr);
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<Bytes> cases;
    for (const ListingCase& each : ListingExamples()) cases.push_back(each.packet);
    OnePerConnection(cases, dir + "/listing_cases.pcap");
    std::vector<Bytes> texts = TextPackets(jrv::WireEncoding::GBK);
    for (const Bytes& packet : JsonEdgePackets()) texts.push_back(packet);
    OnePerConnection(texts, dir + "/texts_gbk.pcap");
    OnePerConnection(TextPackets(jrv::WireEncoding::UTF8), dir + "/texts_utf8.pcap");
    std::vector<Bytes> corpus;
    for (int i = 2; i < argc; ++i) corpus.push_back(ReadFile(argv[i]));
    OnePerConnection(corpus, dir + "/fault_corpus.pcap");
    WriteSegments(dir + "/segments.pcap");
    WriteOtherPort(dir + "/other_port.pcap");
    WriteFramingFaults(dir + "/framing_faults.pcap");
    return 0;
}
