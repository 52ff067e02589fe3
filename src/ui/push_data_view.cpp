// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/push_data_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/panel_layout.h"

namespace jrv {

CPushDataView::CPushDataView(CDialogs& dialogs, QWidget* parent)
    : QWidget(parent), targetDeviceId_(new QLineEdit(this)), dataOrPath_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("CPushDataView"));
    targetDeviceId_->setObjectName(QStringLiteral("targetDeviceId"));
    dataOrPath_->setObjectName(QStringLiteral("dataOrPath"));
    SetShortBoxWidth(*targetDeviceId_);

    auto* grid = MakePanelGrid(this);
    grid->addWidget(new QLabel(QStringLiteral("目的设备ID："), this), 0, 0);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(targetDeviceId_);
    idRow->addWidget(new QLabel(QStringLiteral("( 可选 )"), this));
    // The stretch takes the row's spare width, which keeps the ID box short and the hint right
    // beside it.
    idRow->addStretch(1);
    grid->addLayout(idRow, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("数据/路径:"), this), 1, 0);
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(0);
    pathRow->addWidget(dataOrPath_, 1);
    // The button's click handler refers to dataOrPath_; both are children of this panel.
    pathRow->addWidget(MakeBrowseButton(this, *dataOrPath_, dialogs));
    grid->addLayout(pathRow, 1, 1);
    // The column of boxes itself stretches, so the path box grows with the window; row 2 is empty
    // and pushes the others up.
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);
}

QString CPushDataView::TargetDeviceId() const { return targetDeviceId_->text(); }
QString CPushDataView::DataOrPath() const { return dataOrPath_->text(); }

void CPushDataView::SetFields(const QString& targetDeviceId, const QString& dataOrPath) {
    targetDeviceId_->setText(targetDeviceId);
    dataOrPath_->setText(dataOrPath);
}

}  // namespace jrv
