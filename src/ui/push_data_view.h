// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The editor panel of push data: the destination device and the data, or the
// path of a file that holds it.
#pragma once

#include <QWidget>

class QLineEdit;

namespace jrv {

class CDialogs;

class CPushDataView : public QWidget {
    Q_OBJECT

public:
    CPushDataView(CDialogs& dialogs, QWidget* parent = nullptr);

    QString TargetDeviceId() const;
    QString DataOrPath() const;
    void SetFields(const QString& targetDeviceId, const QString& dataOrPath);

private:
    QLineEdit* targetDeviceId_;
    QLineEdit* dataOrPath_;
};

}  // namespace jrv
