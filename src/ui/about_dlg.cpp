// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
#include "ui/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/app_icon.h"

namespace jrv {

// Builds the whole dialog in its constructor, as one row: the icon, two lines of text and the
// button that closes it through accept. The widgets are children of the dialog, which deletes them
// with itself.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CAboutDlg"));
    setWindowTitle(QStringLiteral("关于 JrvBench"));
    auto* icon = new QLabel(this);
    icon->setPixmap(AppIcon().pixmap(48, 48));
    auto* lines = new QVBoxLayout;
    lines->addWidget(new QLabel(QStringLiteral("JrvBench，2.0.0 版"), this));
    lines->addWidget(new QLabel(QStringLiteral("JRV 设备协议调试器、翻译器与模拟服务器"), this));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    // Enter presses this button.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(lines);
    top->addSpacing(12);
    top->addWidget(ok, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    // Ties the dialog to its layout's size hint, so the user cannot resize it and it follows the
    // text's width.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace jrv
