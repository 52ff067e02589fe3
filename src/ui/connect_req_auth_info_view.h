// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The editor panel of a connect request by the second method: project ID and auth info.
#pragma once

#include <QWidget>

class QLineEdit;

namespace jrv {

class CConnectReqAuthInfoView : public QWidget {
    Q_OBJECT

public:
    explicit CConnectReqAuthInfoView(QWidget* parent = nullptr);

    QString ProjectId() const;
    QString AuthInfo() const;
    void SetFields(const QString& projectId, const QString& authInfo);

private:
    QLineEdit* projectId_;
    QLineEdit* authInfo_;
};

}  // namespace jrv
