// The --record FILE option of send and serve: the connections written as a
// pcap file while they run.
#pragma once

#include <memory>
#include <string>

namespace CLI {
class App;
}

namespace jrv {

class CCaptureRecorder;

void AddRecordOption(CLI::App& command, std::string& path);

// A recorder writing to path, or none when path is empty or the file cannot
// be created (the message is on standard error; the command goes on without
// recording). A failure later ends the recording with a message there too.
std::shared_ptr<CCaptureRecorder> StartRecording(const std::string& path);

}  // namespace jrv
