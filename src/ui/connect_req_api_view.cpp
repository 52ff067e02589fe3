// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/connect_req_api_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/panel_layout.h"

namespace jrv {

// Lays out two labelled edit boxes in a grid, one row each. The boxes themselves are the only
// store of the values: SetFields fills them, and the getters return what they hold at that moment,
// the user's edits included.
CConnectReqApiView::CConnectReqApiView(QWidget* parent)
    : QWidget(parent), deviceId_(new QLineEdit(this)), apiKey_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("CConnectReqApiView"));
    deviceId_->setObjectName(QStringLiteral("deviceId"));
    apiKey_->setObjectName(QStringLiteral("apiKey"));
    auto* grid = MakePanelGrid(this);
    grid->addWidget(new QLabel(QStringLiteral("设备ID："), this), 0, 0);
    grid->addWidget(deviceId_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Api-Key："), this), 1, 0);
    grid->addWidget(apiKey_, 1, 1);
    SetShortBoxWidth(*deviceId_);
    SetShortBoxWidth(*apiKey_);
    FinishPanelGrid(*grid, 2, 2);
}

// The text comes as typed, neither trimmed nor checked; an empty box gives an empty string.
QString CConnectReqApiView::DeviceId() const { return deviceId_->text(); }
QString CConnectReqApiView::ApiKey() const { return apiKey_->text(); }

void CConnectReqApiView::SetFields(const QString& deviceId, const QString& apiKey) {
    deviceId_->setText(deviceId);
    apiKey_->setText(apiKey);
}

}  // namespace jrv
