# SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
# SPDX-License-Identifier: MIT
# Writes the engine's Lua text as a C++ definition of ENGINE_TEXT.
# cmake -DINPUT=jrv_engine.lua -DOUTPUT=engine_text.cpp -P embed_engine.cmake
file(READ ${INPUT} ENGINE)
string(FIND "${ENGINE}" ")JRVLUA\"" CLASH)
if(NOT CLASH EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's closing delimiter")
endif()
file(WRITE ${OUTPUT}.new "#include \"dissector/engine_text.h\"\n\nnamespace jrv {\n\nconst std::string_view ENGINE_TEXT = R\"JRVLUA(${ENGINE})JRVLUA\";\n\n}  // namespace jrv\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
