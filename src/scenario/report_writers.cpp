// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "scenario/report_writers.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "payload/json_tree.h"
#include "server/shown_text.h"

namespace jrv {

namespace {

// Text for an XML attribute or element. Characters XML 1.0 cannot carry at
// all (the control characters but tab, LF and CR) are shown as \xNN, those
// beyond ASCII that are not seen as themselves as the log shows them
// (\u202E). In an attribute line breaks are kept as references, in element
// text LF and tab as they are.
std::string XmlText(std::string_view text, bool attribute = true) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        char32_t codePoint = 0;
        // ASCII bytes skip the lookup. A length of 0 means the character is seen as itself and its
        // bytes pass through the switch one by one; otherwise the whole character is replaced, and
        // i moves by length - 1 because the loop adds the last step.
        if (const size_t length = byte >= 0x80 ? EscapedCharacterAt(text, i, codePoint) : 0; length > 0) {
            AppendCodePointEscape(out, codePoint);
            i += length - 1;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            // A reference in element text too, since an XML parser turns a raw CR into LF.
            case '\r': out += "&#13;"; break;
            // A parser would turn a raw line break or tab in an attribute into a space.
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            default:
                // Written as visible text, not as a character reference, which XML 1.0 forbids for
                // these control characters: byte 0x01 becomes the four characters \x01. Testing
                // the unsigned byte keeps those from 0x80 up out of this branch.
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// Whole milliseconds survive the three decimals: 1500 gives 1.500.
std::string SecondsText(int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ms) / 1000.0);
    return text;
}

size_t Failures(const ConnectionReport& report) {
    return static_cast<size_t>(
        std::count_if(report.checks.begin(), report.checks.end(), [](const CheckResult& each) { return !each.passed; }));
}

// The packet part hangs on packetHex, so a failure without a packet, such as a silent connection,
// is the message alone.
std::string FailureBody(const CheckResult& check) {
    std::string body = check.message;
    if (!check.packetHex.empty()) body += "\npacket: " + check.packetHex + "\n" + check.listing;
    return body;
}

}  // namespace

// An empty list counts as passed.
bool AllPassed(const std::vector<ConnectionReport>& reports) {
    return std::all_of(reports.begin(), reports.end(), [](const ConnectionReport& each) { return each.Passed(); });
}

std::string JunitReport(const std::vector<ConnectionReport>& reports, std::string_view title) {
    // Totals come first in a pass of their own, because the opening tag written before the suites
    // carries them. The time is a sum over connections: two that ran side by side for 10 s give
    // 20.000.
    size_t tests = 0, failures = 0;
    int64_t totalMs = 0;
    for (const ConnectionReport& report : reports) {
        tests += report.checks.size();
        failures += Failures(report);
        totalMs += report.endMs - report.startMs;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xml += "<testsuites name=\"" + XmlText(title) + "\" tests=\"" + std::to_string(tests) + "\" failures=\"" +
           std::to_string(failures) + "\" errors=\"0\" time=\"" + SecondsText(totalMs) + "\">\n";
    for (const ConnectionReport& report : reports) {
        // Escaped once here and put as it stands into the suite's name and each test case's
        // classname; a second escaping would double the ampersands.
        const std::string suite = XmlText(report.SuiteName());
        xml += "  <testsuite name=\"" + suite + "\" tests=\"" + std::to_string(report.checks.size()) +
               "\" failures=\"" + std::to_string(Failures(report)) + "\" errors=\"0\" skipped=\"0\" time=\"" +
               SecondsText(report.endMs - report.startMs) + "\">\n";
        xml += "    <properties>\n";
        xml += "      <property name=\"deviceId\" value=\"" + XmlText(report.deviceId) + "\"/>\n";
        xml += "      <property name=\"address\" value=\"" + XmlText(report.address) + ":" +
               std::to_string(report.port) + "\"/>\n";
        xml += std::string("      <property name=\"ended\" value=\"") + (report.open ? "at the report" : "yes") +
               "\"/>\n";
        xml += "    </properties>\n";
        for (const CheckResult& check : report.checks) {
            // The checks keep no duration of their own, so the time is 0.
            xml += "    <testcase name=\"" + std::string(CheckName(check.check)) + "\" classname=\"" + suite +
                   "\" time=\"0\"";
            if (check.passed) {
                xml += "/>\n";
                continue;
            }
            // The message stands twice: in the attribute with its line breaks as references, then
            // in the element, followed by any packet and listing, where line breaks stay real.
            xml += ">\n      <failure type=\"" + std::string(CheckName(check.check)) + "\" message=\"" +
                   XmlText(check.message) + "\">" + XmlText(FailureBody(check), false) + "</failure>\n    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    xml += "</testsuites>\n";
    return xml;
}

std::string JsonReport(const std::vector<ConnectionReport>& reports, std::string_view title) {
    // Owns the whole tree: each object made below is attached to its parent right away and goes
    // with the root on return.
    const JsonTree root(cJSON_CreateObject());
    cJSON_AddNumberToObject(root.get(), "format", REPORT_FORMAT_VERSION);
    // cJSON needs a terminated string and keeps its own copy, so the temporary may end with this
    // statement.
    cJSON_AddStringToObject(root.get(), "name", std::string(title).c_str());
    cJSON_AddBoolToObject(root.get(), "passed", AllPassed(reports));
    cJSON* suites = cJSON_AddArrayToObject(root.get(), "suites");
    for (const ConnectionReport& report : reports) {
        cJSON* suite = cJSON_CreateObject();
        cJSON_AddItemToArray(suites, suite);
        cJSON_AddStringToObject(suite, "name", report.SuiteName().c_str());
        cJSON_AddStringToObject(suite, "deviceId", report.deviceId.c_str());
        cJSON_AddStringToObject(suite, "address", report.address.c_str());
        cJSON_AddNumberToObject(suite, "port", report.port);
        cJSON_AddNumberToObject(suite, "durationMs", static_cast<double>(report.endMs - report.startMs));
        cJSON_AddBoolToObject(suite, "open", report.open);
        cJSON_AddBoolToObject(suite, "passed", report.Passed());
        cJSON* cases = cJSON_AddArrayToObject(suite, "cases");
        for (const CheckResult& check : report.checks) {
            cJSON* item = cJSON_CreateObject();
            cJSON_AddItemToArray(cases, item);
            cJSON_AddStringToObject(item, "name", CheckName(check.check));
            cJSON_AddBoolToObject(item, "passed", check.passed);
            if (check.passed) continue;
            cJSON* failure = cJSON_AddObjectToObject(item, "failure");
            cJSON_AddStringToObject(failure, "message", check.message.c_str());
            if (!check.packetHex.empty()) {
                cJSON_AddStringToObject(failure, "packet", check.packetHex.c_str());
                cJSON_AddStringToObject(failure, "listing", check.listing.c_str());
            }
        }
    }
    // The printed text is a separate allocation that must go back through cJSON_free, not delete.
    // When printing fails it is null and the report is an empty string.
    const std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(root.get()), &cJSON_free);
    return text ? std::string(text.get()) + "\n" : std::string();
}

}  // namespace jrv
