// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// JSON Lines as the page tests read them: a saved log, and what `jrvbench
// read --json` prints for a capture.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace jrv {

std::vector<QJsonObject> ReadJsonLinesFile(const QString& path);
// The objects `jrvbench read --json` prints for the capture, with the extra arguments.
std::vector<QJsonObject> ReadCaptureJson(const QString& capture, const QStringList& arguments);
// The member names, sorted.
QStringList MemberNames(const QJsonObject& object);

}  // namespace jrv
