// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The editor panel of every save data typed as text (data types 1 and 3 to 7):
// destination device, default time (types 6 and 7 only), message number
// (digits only) and the data text: JSON, a delimited string or float points.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace jrv {

class CTransJsonDataView : public QWidget {
    Q_OBJECT

public:
    explicit CTransJsonDataView(QWidget* parent = nullptr);

    QString TargetDeviceId() const;
    QString DefaultTime() const;
    QString MessageNumber() const;
    QString DataText() const;
    void SetDataText(const QString& text);
    void SetFields(const QString& targetDeviceId, const QString& defaultTime, const QString& messageNumber,
                   const QString& dataText);

    // The "默认时间：" label, its box and its hint, together.
    void ShowDefaultTime(bool shown);
    bool DefaultTimeShown() const;

private:
    QLineEdit* targetDeviceId_;
    QLabel* defaultTimeLabel_;
    QLineEdit* defaultTime_;
    QLabel* defaultTimeHint_;
    QLineEdit* messageNumber_;
    QPlainTextEdit* dataText_;
};

}  // namespace jrv
