// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The editor panel of a connect request by the first method: device ID and API key.
#pragma once

#include <QWidget>

class QLineEdit;

namespace jrv {

class CConnectReqApiView : public QWidget {
    Q_OBJECT

public:
    explicit CConnectReqApiView(QWidget* parent = nullptr);

    QString DeviceId() const;
    QString ApiKey() const;
    void SetFields(const QString& deviceId, const QString& apiKey);

private:
    QLineEdit* deviceId_;
    QLineEdit* apiKey_;
};

}  // namespace jrv
