// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/capture_file.h"

#include <memory>

#include "capture/link_layer.h"
#include "capture/pcap_library.h"
#include "capture/tcp_segment.h"

namespace jrv {

namespace {

constexpr uint64_t PROGRESS_EVERY = 4096;  // frames

// Carries the library table because close is reached through it. A failed open leaves a null
// pointer, for which unique_ptr does not call the deleter.
struct PcapCloser {
    const PcapLibrary* pcap;
    void operator()(pcap_t* capture) const { pcap->close(capture); }
};

int64_t Micros(const pcap_pkthdr& header) {
    return static_cast<int64_t>(header.ts.tv_sec) * 1000000 + header.ts.tv_usec;
}

}  // namespace

CaptureFileResult ReadCaptureFile(const std::string& path, CCaptureReader& reader, std::string& error,
                                  const CaptureProgress& progress) {
    const PcapLibrary* const pcap = OpenPcapLibrary(error);
    if (pcap == nullptr) return CaptureFileResult::NOT_A_CAPTURE;
    char message[PCAP_ERRBUF_SIZE] = {};
    std::unique_ptr<pcap_t, PcapCloser> capture(
        path == "-" ? pcap->fopenOffline(stdin, message) : pcap->openOffline(path.c_str(), message), PcapCloser{pcap});
    if (!capture) {
        error = message;
        return CaptureFileResult::NOT_A_CAPTURE;
    }
    // pcapng may change link type between interfaces; each frame is read by the
    // type libpcap gives for the file (it refuses files that mix them).
    const int linkType = pcap->datalink(capture.get());
    if (!IsKnownLinkType(linkType)) {
        const char* name = pcap->datalinkValToName(linkType);
        error = "link type " + std::to_string(linkType) + (name != nullptr ? std::string(" (") + name + ")" : "");
        return CaptureFileResult::UNKNOWN_LINK;
    }
    FILE* file = pcap->file(capture.get());
    pcap_pkthdr* header = nullptr;
    const u_char* data = nullptr;
    int64_t lastTime = 0;
    uint64_t frames = 0;
    TcpSegment segment;
    int status = 0;
    // libpcap keeps header and data valid only until the next call, so each segment must be used
    // up within its turn of the loop.
    while ((status = pcap->nextEx(capture.get(), &header, &data)) == 1) {
        lastTime = Micros(*header);
        std::span<const uint8_t> ip;
        if (FindIpPacket(linkType, {data, header->caplen}, ip) && ReadTcpSegment(ip, segment)) {
            reader.AddSegment(lastTime, segment);
        }
        // Frames without a TCP segment count too, so progress also moves through foreign traffic.
        // The calls come at frames 4096, 8192 and so on.
        if (progress && ++frames % PROGRESS_EVERY == 0 && !progress(file != nullptr ? ftell(file) : 0)) {
            return CaptureFileResult::STOPPED;
        }
    }
    // Runs before the truncation note, so the closing notes of the connections come first.
    reader.Finish(lastTime);
    if (status == PCAP_ERROR) {
        // libpcap says "truncated dump file" (or names a read error): what came before stands.
        error = pcap->geterr(capture.get());
        reader.NoteFile(lastTime, NoteKind::TRUNCATED_FILE);
        return CaptureFileResult::TRUNCATED;
    }
    return CaptureFileResult::WHOLE;
}

}  // namespace jrv
