// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// A message set with one message of every panel and every save form, for the
// round trips of the file, the command line and the page.
#pragma once

#include <string>

#include "msgset/message_set.h"

namespace jrv::test {

inline StoredMessage Message(std::string name, uint8_t type, uint8_t variant, EncodeFields fields) {
    StoredMessage message;
    message.name = std::move(name);
    message.type = type;
    message.variant = variant;
    message.fields = std::move(fields);
    return message;
}

// One message of every panel and every save form, with texts that differ
// between the two encodings.
inline MessageSet EveryMessage(WireEncoding encoding) {
    MessageSet set;
    set.host = "127.0.0.1";
    set.port = 9876;
    set.encoding = encoding;
    EncodeFields f;
    f.deviceId = "设备-1";
    f.apiKey = "key=\"x\"";
    set.messages.push_back(Message("连接", MSG_CONNECT, CONNECT_FLAGS_API_KEY, f));
    f = {};
    f.projectId = "P1";
    f.authInfo = "auth\tinfo";
    set.messages.push_back(Message("connect-auth", MSG_CONNECT, CONNECT_FLAGS_AUTH_INFO, f));
    f = {};
    f.targetDeviceId = "D2";
    f.dataOrPath = "推送数据";
    set.messages.push_back(Message("push", MSG_PUSH_DATA, 0, f));
    f = {};
    f.targetDeviceId = "D3";
    f.messageNumber = "258";
    f.dataText =
        "{\"datastreams\":[{\"id\":\"温度\",\"datapoints\":[{\"at\":\"2016-07-05 12:30:45\",\"value\":36.5}]}]}";
    set.messages.push_back(Message("json1", MSG_SAVE_DATA, SAVE_JSON_FORM1, f));
    f = {};
    f.description = "{\"ds_id\":\"图片\"}";
    f.messageNumber = "12abc";  // the binary panel takes any characters
    f.dataOrPath = "二进制";
    set.messages.push_back(Message("binary", MSG_SAVE_DATA, SAVE_BINARY, f));
    f = {};
    f.dataText = "{\"温度\":22.5,\n\t\"湿度\":40}";
    set.messages.push_back(Message("json2", MSG_SAVE_DATA, SAVE_JSON_FORM2, f));
    f = {};
    f.dataText = "{\"温度\":{\"2016-07-05 12:30:45\":22.5}}";
    set.messages.push_back(Message("json3", MSG_SAVE_DATA, SAVE_JSON_FORM3, f));
    f = {};
    f.targetDeviceId = "D5";
    f.dataText = ",;温度,22.5;湿度,40";
    f.defaultTime = "20160705123045";  // kept although the panel hides it for this type
    set.messages.push_back(Message("delimited", MSG_SAVE_DATA, SAVE_DELIMITED, f));
    f = {};
    f.dataText = ",;温度,22.5";
    f.defaultTime = "20160705123045";
    f.messageNumber = "7";
    set.messages.push_back(Message("delimited-time", MSG_SAVE_DATA, SAVE_DELIMITED_TIME, f));
    f = {};
    f.dataText = "1,0.5;100,-0.9;2,8";
    f.defaultTime = "20160705123045";
    set.messages.push_back(Message("floats", MSG_SAVE_DATA, SAVE_FLOAT_TIME, f));
    set.messages.push_back(Message("ping", MSG_PING, 0, {}));
    set.messages[0].expect = {ExpectKind::RETURN_CODE, 0, 1500};
    set.messages[3].expect = {ExpectKind::ANY_ANSWER, 0, 700};
    set.messages[3].delayMs = 250;
    return set;
}

}  // namespace jrv::test
