// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/connect_req_auth_info_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "ui/panel_layout.h"

namespace jrv {

// Holds a project ID and an authentication text in two edit boxes, each beside its label. No copy
// is kept elsewhere, so the getters reflect typing at once and SetFields overwrites whatever was
// typed.
CConnectReqAuthInfoView::CConnectReqAuthInfoView(QWidget* parent)
    : QWidget(parent), projectId_(new QLineEdit(this)), authInfo_(new QLineEdit(this)) {
    // Object names let findChild and style sheets reach the panel and its boxes, so renaming one
    // breaks such lookups.
    setObjectName(QStringLiteral("CConnectReqAuthInfoView"));
    projectId_->setObjectName(QStringLiteral("projectId"));
    authInfo_->setObjectName(QStringLiteral("authInfo"));
    auto* grid = MakePanelGrid(this);
    grid->addWidget(new QLabel(QStringLiteral("项目ID："), this), 0, 0);
    grid->addWidget(projectId_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Auth-Info："), this), 1, 0);
    grid->addWidget(authInfo_, 1, 1);
    SetShortBoxWidth(*projectId_);
    SetShortBoxWidth(*authInfo_);
    FinishPanelGrid(*grid, 2, 2);
}

QString CConnectReqAuthInfoView::ProjectId() const { return projectId_->text(); }
QString CConnectReqAuthInfoView::AuthInfo() const { return authInfo_->text(); }

// Replaces both values together; setText emits textChanged when a text differs, but not
// textEdited.
void CConnectReqAuthInfoView::SetFields(const QString& projectId, const QString& authInfo) {
    projectId_->setText(projectId);
    authInfo_->setText(authInfo);
}

}  // namespace jrv
