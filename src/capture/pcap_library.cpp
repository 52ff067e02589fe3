// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "capture/pcap_library.h"

#include <dlfcn.h>

#include <mutex>

namespace jrv {
namespace {

// The run-time names of libpcap 1.x: Debian's, and upstream's.
constexpr const char* LIBRARY_NAMES[] = {"libpcap.so.0.8", "libpcap.so.1"};

// The outcome of the one attempt to load. The function pointers may be used only when complete is
// true; otherwise error says why.
struct Opened {
    PcapLibrary functions{};
    bool complete = false;
    std::string error;
};

// Function is deduced from the field passed in, so the cast takes the field's own pointer type.
template <typename Function>
bool Find(void* library, const char* name, Function& function, std::string& error) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) error = std::string("libpcap lacks ") + name;
    return function != nullptr;
}

Opened Open() {
    Opened opened;
    void* library = nullptr;
    for (const char* name : LIBRARY_NAMES) {
        if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) break;
        // Only the first name's message is kept; a failure of the second does not replace it.
        if (opened.error.empty()) opened.error = dlerror();
    }
    if (library == nullptr) return opened;  // kept open for the process once found
    PcapLibrary& f = opened.functions;
    std::string& e = opened.error;
    // The chain stops at the first function not found, so the message names that one and later
    // fields stay null.
    opened.complete = Find(library, "pcap_open_offline", f.openOffline, e) &&
                      Find(library, "pcap_fopen_offline", f.fopenOffline, e) && Find(library, "pcap_close", f.close, e) &&
                      Find(library, "pcap_datalink", f.datalink, e) &&
                      Find(library, "pcap_datalink_val_to_name", f.datalinkValToName, e) &&
                      Find(library, "pcap_file", f.file, e) && Find(library, "pcap_next_ex", f.nextEx, e) &&
                      Find(library, "pcap_geterr", f.geterr, e);
    // The first name may have failed before the second opened, which leaves a message behind.
    if (opened.complete) opened.error.clear();
    return opened;
}

}  // namespace

const PcapLibrary* OpenPcapLibrary(std::string& error) {
    // A failure is remembered as well: later calls give the same message and do not try to load
    // again.
    static const Opened opened = Open();  // thread-safe once
    if (!opened.complete) {
        error = opened.error;
        return nullptr;
    }
    return &opened.functions;
}

}  // namespace jrv
