// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "json_lines.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

namespace jrv {
namespace {

// Turns JSON Lines text into objects, one per non-empty line in the order read, for both a saved
// file and the output of a `read --json` run. A line that doesn't parse to an object still adds an
// empty one, so the count follows the lines.
std::vector<QJsonObject> ObjectsOf(const QByteArray& text) {
    std::vector<QJsonObject> objects;
    for (const QByteArray& line : text.split('\n')) {
        // A final line break leaves an empty last piece: "{}\n" gives one object, not two.
        if (!line.isEmpty()) objects.push_back(QJsonDocument::fromJson(line).object());
    }
    return objects;
}

}  // namespace

std::vector<QJsonObject> ReadJsonLinesFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return ObjectsOf(file.readAll());
}

std::vector<QJsonObject> ReadCaptureJson(const QString& capture, const QStringList& arguments) {
    QProcess read;
    read.start(QStringLiteral(JRVBENCH_PATH), QStringList{QStringLiteral("read"), QStringLiteral("--json")} + arguments
                                                  + QStringList{capture});
    // Gives up after 30 seconds or if the program can't start.
    if (!read.waitForFinished(30000)) return {};
    return ObjectsOf(read.readAllStandardOutput());
}

QStringList MemberNames(const QJsonObject& object) {
    QStringList names = object.keys();
    names.sort();
    return names;
}

}  // namespace jrv
