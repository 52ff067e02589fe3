// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// The debugger page's side of its message set: the editor panel as a stored
// message and back, the server, and the page's controls while a run goes on.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "client/cloud_client.h"
#include "msgset/panel_choice.h"
#include "ui/panel_choice.h"
#include "ui/connect_req_api_view.h"
#include "ui/connect_req_auth_info_view.h"
#include "ui/dialogs.h"
#include "ui/jrvbench_dlg.h"
#include "ui/long_text_edit.h"
#include "ui/push_data_view.h"
#include "ui/qt_text.h"
#include "ui/trans_bin_data_view.h"
#include "ui/trans_json_data_view.h"

namespace jrv {

// Turns the two list indexes into a message first, then adds the panel's texts. A choice that has
// no message is reported to the user and returns false, before any panel text is taken over.
bool CJrvBenchDlg::ReadCurrentMessage(StoredMessage& message) {
    if (!MessageOfChoice({typeIndex_, subtypeIndex_}, message)) {
        dialogs_.ShowMessage(this, FromUtf8(PROMPT_CAPTION), FromUtf8(TEXT_BAD_MESSAGE_TYPE));
        return false;
    }
    TakePanelFields(message, ReadPanelFields());
    return true;
}

// A message that matches no choice leaves the page untouched. The type goes first, because
// OnTypeChosen refills the subtype list and resets it to 0. setCurrentIndex does not emit
// activated, so both handlers are called by hand.
void CJrvBenchDlg::ShowStoredMessage(const StoredMessage& message) {
    PanelChoice choice;
    if (!ChoiceOfMessage(message, choice)) return;
    // As the user's choices would: the lists, the panel, the emptied hex text.
    typeList_->setCurrentIndex(choice.typeIndex);
    OnTypeChosen(choice.typeIndex);
    if (subtypeList_->count() > 0) {
        subtypeList_->setCurrentIndex(choice.subtypeIndex);
        OnSubtypeChosen(choice.subtypeIndex);
    }
    // Needed although the handlers empty it too: when the message has the type and subtype already
    // shown, both return early and the hex text of the former message would remain.
    EmptyHexText();
    const EncodeFields& f = message.fields;
    // The texts are set after the handlers, since OnSubtypeChosen may put an example into an empty
    // JSON box, which the stored text must replace.
    switch (message.type) {
        case MSG_CONNECT:
            if (message.variant == CONNECT_FLAGS_API_KEY)
                connectApiView_->SetFields(FromUtf8(f.deviceId), FromUtf8(f.apiKey));
            else
                connectAuthView_->SetFields(FromUtf8(f.projectId), FromUtf8(f.authInfo));
            break;
        case MSG_PUSH_DATA: pushDataView_->SetFields(FromUtf8(f.targetDeviceId), FromUtf8(f.dataOrPath)); break;
        case MSG_SAVE_DATA:
            if (message.variant == SAVE_BINARY) {
                binDataView_->SetFields(FromUtf8(f.targetDeviceId), FromUtf8(f.description), FromUtf8(f.messageNumber),
                                        FromUtf8(f.dataOrPath));
            } else {
                jsonDataView_->SetFields(FromUtf8(f.targetDeviceId), FromUtf8(f.defaultTime), FromUtf8(f.messageNumber),
                                         FromUtf8(f.dataText));
            }
            break;
        default: break;
    }
}

void CJrvBenchDlg::ReadServer(MessageSet& set) {
    ReadFields();
    set.host = host_;
    set.port = port_;
    set.encoding = encoding_;
}

void CJrvBenchDlg::ShowServer(const MessageSet& set) {
    host_ = set.host;
    port_ = set.port;
    ShowFields();
    if (set.encoding != encoding_) {
        // Stored before the signal, so the page already uses the new encoding; the window then
        // passes it to every page, this one included. That sets the field without another signal,
        // so the exchange ends there.
        encoding_ = set.encoding;
        emit WireEncodingRequested(set.encoding);
    }
}

// Hands the page's server to the client before it is used. A port that fails its check returns
// false and leaves the client's server as it was; a failure already told is not told again.
bool CJrvBenchDlg::PrepareServer() {
    if (!ReadFields()) return false;
    client_->SetServer(host_, port_);
    return true;
}

// setRunning_ must be set first, because SetSendControlsEnabled reads it. If a send is still under
// way when the run ends, the controls stay disabled and OnSendFinished enables them.
void CJrvBenchDlg::RunChanged(bool running) {
    setRunning_ = running;
    SetSendControlsEnabled(!running && !sending_);
    if (!running && !sending_) sendButton_->setEnabled(sendAllowed_);  // the hex box decides again
}

}  // namespace jrv
