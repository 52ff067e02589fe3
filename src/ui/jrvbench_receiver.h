// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The main window: three pages on tabs, the about box, and the one choice of
// wire text encoding that every page follows.
#pragma once

#include <QWidget>

#include "codec/wire_text.h"

class QAction;
class QComboBox;
class QTabWidget;

namespace jrv {

class CDialogs;
class CJrvBenchDlg;
class CSimulatorServerPage;
class CTranslatorPage;

inline constexpr char16_t APP_TITLE[] = u"JrvBench v2.0.0";

enum PageIndex { PAGE_DEBUGGER = 0, PAGE_TRANSLATOR = 1, PAGE_SERVER = 2 };

class CJrvBenchReceiver : public QWidget {
    Q_OBJECT

public:
    explicit CJrvBenchReceiver(CDialogs& dialogs, QWidget* parent = nullptr);

    QTabWidget* Tabs() const { return tabs_; }
    CJrvBenchDlg* DebuggerPage() const { return debugger_; }
    CTranslatorPage* TranslatorPage() const { return translator_; }
    CSimulatorServerPage* ServerPage() const { return server_; }
    QAction* AboutAction() const { return about_; }

    WireEncoding Encoding() const { return encoding_; }
    void SetWireEncoding(WireEncoding encoding);

    // Modal; a new box each time.
    void ShowAboutBox();

private:
    QWidget* MakeEncodingChoice();

    WireEncoding encoding_ = DEFAULT_WIRE_ENCODING;
    QTabWidget* tabs_;
    CJrvBenchDlg* debugger_;
    CTranslatorPage* translator_;
    CSimulatorServerPage* server_;
    QComboBox* encodingList_ = nullptr;
    QAction* about_ = nullptr;
};

}  // namespace jrv
