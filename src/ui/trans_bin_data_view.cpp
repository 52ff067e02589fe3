// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/trans_bin_data_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/panel_layout.h"

namespace jrv {

// Lays out four one-line boxes in a grid and passes their contents in and out as plain text. The
// boxes hold the only copy of the values: the getters read them directly and SetFields overwrites
// all four, so there is no second state to keep in step. Nothing is checked or converted on the
// way.
CTransBinDataView::CTransBinDataView(CDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      targetDeviceId_(new QLineEdit(this)),
      description_(new QLineEdit(this)),
      messageNumber_(new QLineEdit(this)),
      dataOrPath_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("CTransBinDataView"));
    targetDeviceId_->setObjectName(QStringLiteral("targetDeviceId"));
    description_->setObjectName(QStringLiteral("description"));
    messageNumber_->setObjectName(QStringLiteral("messageNumber"));
    dataOrPath_->setObjectName(QStringLiteral("dataOrPath"));
    SetShortBoxWidth(*targetDeviceId_);
    SetShortBoxWidth(*messageNumber_);

    auto* grid = MakePanelGrid(this);
    grid->addWidget(new QLabel(QStringLiteral("目的设备ID："), this), 0, 0);
    grid->addWidget(targetDeviceId_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("( 可选 )"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("描述："), this), 0, 3);
    grid->addWidget(description_, 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("消息编号："), this), 1, 0);
    grid->addWidget(messageNumber_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("( 可选 )"), this), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("数据/路径："), this), 2, 0);
    // The box and its button get a layout of their own, because the grid's column spacing would
    // otherwise part them.
    auto* pathRow = new QHBoxLayout;
    pathRow->setSpacing(0);
    pathRow->addWidget(dataOrPath_, 1);
    pathRow->addWidget(MakeBrowseButton(this, *dataOrPath_, dialogs));
    // Spans columns 1 to 4, so a long path also gets the width of the description box.
    grid->addLayout(pathRow, 2, 1, 1, 4);
    // Column 4 takes the spare width, while the short boxes keep theirs.
    grid->setColumnStretch(4, 1);
    grid->setColumnMinimumWidth(2, 8);
    // Row 3 is empty and takes the spare height, which keeps the rows above together at the top.
    grid->setRowStretch(3, 1);
}

QString CTransBinDataView::TargetDeviceId() const { return targetDeviceId_->text(); }
QString CTransBinDataView::Description() const { return description_->text(); }
QString CTransBinDataView::MessageNumber() const { return messageNumber_->text(); }
QString CTransBinDataView::DataOrPath() const { return dataOrPath_->text(); }

void CTransBinDataView::SetFields(const QString& targetDeviceId, const QString& description,
                                  const QString& messageNumber, const QString& dataOrPath) {
    targetDeviceId_->setText(targetDeviceId);
    description_->setText(description);
    messageNumber_->setText(messageNumber);
    dataOrPath_->setText(dataOrPath);
}

}  // namespace jrv
