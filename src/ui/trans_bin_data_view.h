// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The editor panel of binary save data (data type 2): destination device,
// description (a JSON text), message number and the data or the path of its file.
#pragma once

#include <QWidget>

class QLineEdit;

namespace jrv {

class CDialogs;

class CTransBinDataView : public QWidget {
    Q_OBJECT

public:
    CTransBinDataView(CDialogs& dialogs, QWidget* parent = nullptr);

    QString TargetDeviceId() const;
    QString Description() const;
    QString MessageNumber() const;  // any characters: the encode action checks it
    QString DataOrPath() const;
    void SetFields(const QString& targetDeviceId, const QString& description, const QString& messageNumber,
                   const QString& dataOrPath);

private:
    QLineEdit* targetDeviceId_;
    QLineEdit* description_;
    QLineEdit* messageNumber_;
    QLineEdit* dataOrPath_;
};

}  // namespace jrv
