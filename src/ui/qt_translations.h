// SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
// SPDX-License-Identifier: MIT
// Qt's own texts (file dialogs, standard buttons, context menus) in the
// window's language, from the translations Qt installs beside itself.
#pragma once

class QCoreApplication;

namespace jrv {

// True when Qt's Chinese translation was found and installed on app (it is
// then a child of app). Without it Qt's texts stay English.
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace jrv
