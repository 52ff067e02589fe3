// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/trans_json_data_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

#include "ui/panel_layout.h"

namespace jrv {

// Lays out the device, number, time and data boxes in a grid and passes their contents through as
// text. The widgets hold the only copy of the values. The time's label, box and hint are shown and
// hidden as one, and start hidden, so a caller has to ask for them with ShowDefaultTime. SetFields
// and DefaultTime work on the time box even while it is hidden.
CTransJsonDataView::CTransJsonDataView(QWidget* parent)
    : QWidget(parent),
      targetDeviceId_(new QLineEdit(this)),
      defaultTimeLabel_(new QLabel(QStringLiteral("默认时间："), this)),
      defaultTime_(new QLineEdit(this)),
      defaultTimeHint_(new QLabel(QStringLiteral("( 可选，如20160705123045 )"), this)),
      messageNumber_(new QLineEdit(this)),
      dataText_(new QPlainTextEdit(this)) {
    setObjectName(QStringLiteral("CTransJsonDataView"));
    targetDeviceId_->setObjectName(QStringLiteral("targetDeviceId"));
    defaultTime_->setObjectName(QStringLiteral("defaultTime"));
    messageNumber_->setObjectName(QStringLiteral("messageNumber"));
    dataText_->setObjectName(QStringLiteral("dataText"));
    SetShortBoxWidth(*targetDeviceId_);
    SetShortBoxWidth(*messageNumber_);
    // Room for the 14 digits of a full time, with 16 pixels to spare.
    defaultTime_->setMinimumWidth(defaultTime_->fontMetrics().horizontalAdvance(QStringLiteral("20160705123045")) + 16);
    // The pattern admits an empty box, leading zeros and any number of digits. A validator
    // restrains typing and pasting but not setText, so text given to SetFields is taken as it is.
    messageNumber_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), messageNumber_));
    dataText_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next widget, so a tab character cannot be typed into the data, only
    // pasted.
    dataText_->setTabChangesFocus(true);
    // Three lines tall by default; the panel, not the box's own size hint, sets the height.
    dataText_->setMinimumHeight(dataText_->fontMetrics().lineSpacing() * 3 + 2 * dataText_->frameWidth() + 8);
    dataText_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);

    auto* grid = MakePanelGrid(this);
    grid->addWidget(new QLabel(QStringLiteral("目的设备ID："), this), 0, 0);
    grid->addWidget(targetDeviceId_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("( 可选 )"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("消息编号："), this), 1, 0);
    grid->addWidget(messageNumber_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("( 可选 )"), this), 1, 2);
    // A row of its own, shown for the forms with a time: beside the others it would widen a narrow window.
    grid->addWidget(defaultTimeLabel_, 2, 0);
    grid->addWidget(defaultTime_, 2, 1, Qt::AlignLeft);
    // Spans columns 2 to 5, so that this long hint does not have to fit into the narrow column 2.
    grid->addWidget(defaultTimeHint_, 2, 2, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("数     据："), this), 3, 0, Qt::AlignTop);
    grid->addWidget(dataText_, 3, 1, 1, 6);
    // Column 6 holds nothing but the end of the data box; its stretch lets that box grow while the
    // short ones stay at the left.
    grid->setColumnStretch(6, 1);
    grid->setColumnMinimumWidth(2, 8);
    grid->setRowStretch(3, 1);
    ShowDefaultTime(false);
}

QString CTransJsonDataView::TargetDeviceId() const { return targetDeviceId_->text(); }
QString CTransJsonDataView::DefaultTime() const { return defaultTime_->text(); }
QString CTransJsonDataView::MessageNumber() const { return messageNumber_->text(); }
QString CTransJsonDataView::DataText() const { return dataText_->toPlainText(); }
void CTransJsonDataView::SetDataText(const QString& text) { dataText_->setPlainText(text); }

void CTransJsonDataView::SetFields(const QString& targetDeviceId, const QString& defaultTime,
                                   const QString& messageNumber, const QString& dataText) {
    targetDeviceId_->setText(targetDeviceId);
    defaultTime_->setText(defaultTime);
    messageNumber_->setText(messageNumber);
    dataText_->setPlainText(dataText);
}

void CTransJsonDataView::ShowDefaultTime(bool shown) {
    defaultTimeLabel_->setVisible(shown);
    defaultTime_->setVisible(shown);
    defaultTimeHint_->setVisible(shown);
}

// isHidden looks at the box's own state. isVisible would also be false while the panel or a parent
// of it is not on screen.
bool CTransJsonDataView::DefaultTimeShown() const { return !defaultTime_->isHidden(); }

}  // namespace jrv
