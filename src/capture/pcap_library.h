// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// libpcap, opened when the first capture is read rather than linked: every
// other command starts without it and the eight libraries it brings along
// (D-Bus, systemd, gcrypt, compressors), a few milliseconds per start.
#pragma once

#include <pcap/pcap.h>

#include <cstdio>
#include <string>

namespace jrv {

// The libpcap functions the capture reader calls.
struct PcapLibrary {
    pcap_t* (*openOffline)(const char* path, char* message);
    pcap_t* (*fopenOffline)(FILE* file, char* message);
    void (*close)(pcap_t* capture);
    int (*datalink)(pcap_t* capture);
    const char* (*datalinkValToName)(int linkType);
    FILE* (*file)(pcap_t* capture);
    int (*nextEx)(pcap_t* capture, pcap_pkthdr** header, const u_char** data);
    char* (*geterr)(pcap_t* capture);
};

// The library, opened once; nullptr, with the loader's message in error, when
// it is missing or lacks a function.
const PcapLibrary* OpenPcapLibrary(std::string& error);

}  // namespace jrv
