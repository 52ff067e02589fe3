-- SPDX-FileCopyrightText: 2026-2027 The JrvBench developers
-- SPDX-License-Identifier: MIT
-- The engine of the JRV dissector: it reads each packet by the descriptor
-- tables in T above (generated from the program's codec and analyser) and
-- shows every line of the translator's listing as one field over its bytes.
-- Nothing here knows a field, a width, a code or a text of its own; the JSON
-- forms' checks follow the validators' rules, their failures' texts are T's.
-- Plain arithmetic only (no bit library), so that every Lua of Wireshark 3.6
-- and later runs it.

local jrv = Proto("jrv", "JRV")

local ENCODINGS = { [1] = ENC_GB18030, [2] = ENC_UTF_8 }

local function has_bit(value, bit)
    return math.floor(value / bit) % 2 == 1
end

-- One ProtoField per field of the listing: the value, and a string's count.
local field_of = {}   -- [id] = ProtoField of the value
local length_of = {}  -- [id] = ProtoField of a string's count
local all_fields = {}

local function number_field(abbr, label, coding, table_texts)
    local base = table_texts and base.HEX or base.DEC
    if coding == "BYTE" then return ProtoField.uint8(abbr, label, base, table_texts) end
    if coding == "UINT16" then return ProtoField.uint16(abbr, label, base, table_texts) end
    return ProtoField.uint32(abbr, label, base, table_texts)
end

for id = 0, #T.fields do
    local f = T.fields[id]
    local abbr = "jrv." .. f.name
    local pf
    if f.coding == "STRING" then
        length_of[id] = ProtoField.uint16(abbr .. ".length", f.length_label, base.DEC)
        all_fields[#all_fields + 1] = length_of[id]
    end
    if f.wording == "TEXT" or f.coding == "TIME" then
        pf = ProtoField.string(abbr, f.label)
    elseif f.coding == "RAW" then
        pf = ProtoField.bytes(abbr, f.label)
    elseif f.coding == "FLOAT" then
        pf = ProtoField.float(abbr, f.label)
    else
        pf = number_field(abbr, f.label, f.coding, f.wording == "TABLE" and T.values[id] or nil)
    end
    field_of[id] = pf
    all_fields[#all_fields + 1] = pf
end
-- The bytes of a direction after its cutting ended (see dissect).
local uncut_field = ProtoField.bytes("jrv.uncut", T.errors.uncut)
all_fields[#all_fields + 1] = uncut_field
jrv.fields = all_fields

local fault_expert = ProtoExpert.new("jrv.fault", "JRV fault", expert.group.MALFORMED, expert.severity.ERROR)
jrv.experts = { fault_expert }

jrv.prefs.tcp_port = Pref.uint("TCP port", T.port, "The TCP port of JRV connections")
jrv.prefs.encoding = Pref.enum("Text encoding", T.gbk_default and 1 or 2, "The encoding of the packets' texts",
    { { 1, T.gbk_name, 1 }, { 2, T.utf8_name, 2 } }, false)
jrv.prefs.max_packet = Pref.uint("Longest packet", T.max_packet,
    "A packet announcing more bytes than this is a fault, not reassembled")

---------------------------------------------------------------------------
-- Reading: the packet record, as the codec's reader makes it.

local ID_TYPE, ID_LENGTH = T.head[1].id, T.head[2].id

local Reader = {}
Reader.__index = Reader

local function new_reader(bytes)
    return setmetatable({ s = bytes, n = #bytes, pos = 0, fields = {}, flags = 0, count = 0,
        data_type = 0, remaining = 0, time = nil, stop = nil }, Reader)
end

function Reader:byte(at) return string.byte(self.s, at + 1) end
function Reader:left() return self.n - self.pos end

function Reader:add(id, part, first, number)
    self.fields[#self.fields + 1] = { id = id, part = part, first = first, last = self.pos, number = number }
end

function Reader:halt(kind, id, part, first)
    self.stop = { kind = kind, id = id, part = part or "VALUE", first = first, last = self.pos }
    return false
end

function Reader:missing(id, part) return self:halt("MISSING", id, part, self.pos) end

function Reader:big_endian(width)
    local value = 0
    for i = 0, width - 1 do value = value * 256 + self:byte(self.pos + i) end
    self.pos = self.pos + width
    return value
end

local function allowed(entry, value)
    if entry.check == "RANGE" then return value >= entry.low and value <= entry.high end
    if entry.check == "EITHER" then return value == entry.low or value == entry.high end
    return true
end

function Reader:number(entry)
    local width = T.fields[entry.id].width
    local first = self.pos
    if self:left() < width then return self:missing(entry.id) end
    local value = self:big_endian(width)
    if not allowed(entry, value) then return self:halt("WRONG", entry.id, "VALUE", first) end
    self:add(entry.id, "VALUE", first, value)
    self.count = value
    if entry.slot == "FLAGS" then self.flags = value end
    if entry.slot == "KNOWN_SAVE_FLAGS" then self.flags = T.known_save_flags[value] and value or 0 end
    if entry.slot == "DATA_TYPE" then self.data_type = value end
    if entry.check == "ZERO_OR_REFUSAL" and value ~= 0 then
        self.stop = { kind = "REFUSAL", id = entry.id, part = "VALUE", first = self.pos, last = self.n }
        return false
    end
    return true
end

function Reader:raw(id, count)
    local first = self.pos
    if self:left() < count then return self:missing(id) end
    self.pos = self.pos + count
    self:add(id, "VALUE", first, count)
    return true
end

local function is_protocol_name(text)
    local zero = string.find(text, "\0", 1, true)
    if zero then text = string.sub(text, 1, zero - 1) end
    return text == T.protocol_name
end

function Reader:string(entry)
    local width = T.fields[entry.id].width
    local first = self.pos
    if self:left() < width then return self:missing(entry.id, "LENGTH") end
    local length = self:big_endian(width)
    self:add(entry.id, "LENGTH", first, length)
    if not self:raw(entry.id, length) then return false end
    if entry.check == "PROTOCOL_NAME" then
        local value = self.fields[#self.fields]
        if not is_protocol_name(string.sub(self.s, value.first + 1, value.last)) then
            self.fields[#self.fields] = nil  -- the name is reported, not read
            return self:halt("NOT_NAME", entry.id, "VALUE", first + width)
        end
    end
    return true
end

function Reader:counted_raw(entry)
    local length = self.count
    if entry.size == "FIXED" then
        if self.count < entry.fixed or self:left() < entry.fixed then return self:missing(entry.id) end
        length = entry.fixed
        self.count = self.count - entry.fixed
    elseif entry.size == "TO_END" then
        local rest = self.remaining - (self.pos - self.body_start)
        if rest < 0 then return self:missing(entry.id) end
        length = rest
    end
    return self:raw(entry.id, length)
end

-- The time reader consumes as it goes: a failure covers the bytes up to the bad one.
function Reader:time_field(entry)
    local first = self.pos
    local parts = {}
    for i, range in ipairs(T.time_ranges) do
        if self:left() < 1 then return self:halt("MISSING", entry.id, "VALUE", first) end
        local b = self:byte(self.pos)
        self.pos = self.pos + 1
        if b < range.low or b > range.high then return self:halt("MISSING", entry.id, "VALUE", first) end
        parts[i] = b
    end
    parts[1] = parts[1] + T.time_base_year
    self.time = parts
    self:add(entry.id, "VALUE", first, 0)
    return true
end

function Reader:field(entry)
    local coding = T.fields[entry.id].coding
    if coding == "STRING" then return self:string(entry) end
    if coding == "RAW" then return self:counted_raw(entry) end
    if coding == "TIME" then return self:time_field(entry) end
    if coding == "FLOAT" then
        local first = self.pos
        if self:left() < 4 then return self:missing(entry.id) end
        self.pos = self.pos + 4
        self:add(entry.id, "VALUE", first, 0)
        return true
    end
    return self:number(entry)
end

function Reader:group(list, from, to)
    for i = from, to do
        if not self:field(list[i]) then return false end
    end
    return true
end

function Reader:fields_of(list)
    local i = 1
    while i <= #list do
        local head = list[i]
        local last = i + head.group - 1
        if head.presence == "REPEATED" then
            for _ = 1, self.count do
                if not self:group(list, i, last) then return false end
            end
        else
            local present = true
            if head.presence == "FLAG_BIT" then present = has_bit(self.flags, head.condition) end
            if head.presence == "FLAGS_ARE" then present = self.flags == head.condition end
            if head.presence == "BODY_OR_END" then present = self:left() ~= 0 end
            if present and not self:group(list, i, last) then return false end
        end
        i = last + 1
    end
    return true
end

-- The remaining length: 7-bit groups, consumed as they are read.
function Reader:remaining_length()
    local first, value, multiplier = self.pos, 0, 1
    for count = 1, T.max_length_bytes + 1 do
        if self:left() < 1 then return self:halt("MISSING", ID_LENGTH, "VALUE", first) end
        local b = self:byte(self.pos)
        self.pos = self.pos + 1
        value = value + (b % 128) * multiplier
        if count > T.max_length_bytes then return self:halt("MISSING", ID_LENGTH, "VALUE", first) end
        multiplier = multiplier * 128
        if b < 128 then break end
    end
    self.remaining = value
    self:add(ID_LENGTH, "VALUE", first, value)
    return true
end

local function read_packet(bytes)
    local r = new_reader(bytes)
    if r:left() < 1 then r:missing(ID_TYPE) return r end
    r.type = r:byte(0)
    r.pos = 1
    r.message = T.messages[r.type]
    if not r.message then r:halt("WRONG", ID_TYPE, "VALUE", 0) return r end
    r:add(ID_TYPE, "VALUE", 0, r.type)
    if not r:remaining_length() then return r end
    r.body_start = r.pos
    if not r:fields_of(r.message.fields) then return r end
    if r.message.save_form and not r:fields_of(T.forms[r.data_type].fields) then return r end
    r.stop = { kind = r:left() == 0 and "COMPLETE" or "LEFTOVER", id = ID_TYPE, part = "VALUE",
        first = r.pos, last = r.n }
    return r
end

---------------------------------------------------------------------------
-- The JSON forms' checks, on a parse with cJSON's rules: the text up to a
-- first zero byte, a leading byte-order mark and white space skipped,
-- anything after the first value ignored, names compared without letter case.

local Json = {}
Json.__index = Json

function Json:skip()
    local at = self.at
    while at <= #self.s and string.byte(self.s, at) <= 32 do at = at + 1 end
    self.at = at
end

local function hex4(s, at)
    local digits = string.sub(s, at, at + 3)
    if #digits < 4 or not string.find(digits, "^%x%x%x%x$") then return nil end
    return tonumber(digits, 16)
end

-- cJSON's UTF-8 of an escaped code unit (a pair's high half stands for the pair's
-- character; only its being non-empty matters to the checks).
local function utf8_char(code)
    if code < 0x80 then return string.char(code) end
    if code < 0x800 then return string.char(0xC0 + math.floor(code / 64), 0x80 + code % 64) end
    return string.char(0xE0 + math.floor(code / 4096), 0x80 + math.floor(code / 64) % 64, 0x80 + code % 64)
end

-- A string's text up to a first zero (as a C string would end), or nil.
function Json:text()
    local s, at = self.s, self.at + 1
    local out, zero = {}, false
    while true do
        local c = string.sub(s, at, at)
        if c == "" then return nil end
        if c == '"' then break end
        if c == "\\" then
            local e = string.sub(s, at + 1, at + 1)
            if e == "u" then
                local unit = hex4(s, at + 2)
                if not unit or (unit >= 0xDC00 and unit <= 0xDFFF) then return nil end
                at = at + 6
                if unit >= 0xD800 and unit <= 0xDBFF then
                    if string.sub(s, at, at + 1) ~= "\\u" then return nil end
                    local low = hex4(s, at + 2)
                    if not low or low < 0xDC00 or low > 0xDFFF then return nil end
                    at = at + 6
                end
                if unit == 0 then zero = true end
                if not zero then out[#out + 1] = utf8_char(unit) end
            elseif e ~= "" and string.find('"\\/bfnrt', e, 1, true) then
                if not zero then out[#out + 1] = e end
                at = at + 2
            else
                return nil
            end
        else
            if not zero then out[#out + 1] = c end
            at = at + 1
        end
    end
    self.at = at + 1
    return table.concat(out)
end

function Json:number()
    local run = string.match(self.s, "^[0-9eE.+-]+", self.at) or ""
    run = string.sub(run, 1, 63)
    -- strtod's longest number at the front of the run.
    local longest = 0
    for k = #run, 1, -1 do
        local part = string.sub(run, 1, k)
        if string.find(part, "^[+-]?%d+%.?%d*[eE][+-]?%d+$") or string.find(part, "^[+-]?%.%d+[eE][+-]?%d+$")
            or string.find(part, "^[+-]?%d+%.?%d*$") or string.find(part, "^[+-]?%.%d+$") then
            longest = k
            break
        end
    end
    if longest == 0 then return nil end
    self.at = self.at + longest
    return { kind = "number" }
end

function Json:value(depth)
    local s, at = self.s, self.at
    for _, word in ipairs({ "null", "false", "true" }) do
        if string.sub(s, at, at + #word - 1) == word then
            self.at = at + #word
            return { kind = word }
        end
    end
    local c = string.sub(s, at, at)
    if c == '"' then
        if not self:text() then return nil end
        return { kind = "string" }
    end
    if c == "-" or string.find(c, "^%d$") then return self:number() end
    if c == "[" or c == "{" then return self:container(c == "{", depth) end
    return nil
end

-- An array or object: its children in order, each with its name (nil in an array).
function Json:container(object, depth)
    if depth >= T.json_nesting_limit then return nil end
    local node = { kind = object and "object" or "array", children = {} }
    local close = object and "}" or "]"
    self.at = self.at + 1
    self:skip()
    if string.sub(self.s, self.at, self.at) == close then
        self.at = self.at + 1
        return node
    end
    while true do
        local name
        if object then
            self:skip()
            if string.sub(self.s, self.at, self.at) ~= '"' then return nil end
            name = self:text()
            if not name then return nil end
            self:skip()
            if string.sub(self.s, self.at, self.at) ~= ":" then return nil end
            self.at = self.at + 1
        end
        self:skip()
        local child = self:value(depth + 1)
        if not child then return nil end
        child.name = name
        node.children[#node.children + 1] = child
        self:skip()
        local c = string.sub(self.s, self.at, self.at)
        self.at = self.at + 1
        if c == close then return node end
        if c ~= "," then return nil end
    end
end

local function parse_json(text)
    local zero = string.find(text, "\0", 1, true)
    if zero then text = string.sub(text, 1, zero - 1) end
    local p = setmetatable({ s = text, at = 1 }, Json)
    if string.sub(text, 1, 3) == "\239\187\191" then p.at = 4 end
    p:skip()
    return p:value(0)
end

local function children(node) return node and node.children or {} end

local function item(node, name)
    for _, child in ipairs(children(node)) do
        if child.name and string.lower(child.name) == string.lower(name) then return child end
    end
    return nil
end

local function named(node) return node.name ~= nil and node.name ~= "" end

local function is_time_key(key)
    local runs = { { 2, 4, "-" }, { 1, 2, "-" }, { 1, 2, " " }, { 1, 2, ":" }, { 1, 2, ":" }, { 1, 2, "" } }
    local at = 1
    for _, run in ipairs(runs) do
        local digits = string.match(key, "^%d*", at)
        if #digits < run[1] or #digits > run[2] then return false end
        at = at + #digits
        if run[3] == "" then return at > #key end
        if string.sub(key, at, at) ~= run[3] then return false end
        at = at + 1
    end
    return false
end

-- By the save form's name: the failure's name in T.json[type], or nil for a
-- document of the form.
local CHECKS = {
    json1 = function(root)
        if not root then return "not_json" end
        local streams = item(root, "datastreams")
        if not streams then return "no_datastreams" end
        if #children(streams) == 0 then return "no_id" end
        for _, stream in ipairs(children(streams)) do
            if not item(stream, "id") then return "no_id" end
            local points = item(stream, "datapoints")
            if not points or #children(points) ~= 1 then return "no_datapoints" end
            if not item(points.children[1], "value") then return "no_value" end
        end
        return nil
    end,
    json2 = function(root)
        if not root then return "not_json" end
        if #children(root) == 0 then return "no_stream_name" end
        for _, stream in ipairs(children(root)) do
            if not named(stream) then return "no_stream_name" end
        end
        return nil
    end,
    json3 = function(root)
        if not root then return "not_json" end
        if #children(root) == 0 then return "not_object" end
        for _, stream in ipairs(children(root)) do
            local first = children(stream)[1]
            if not named(stream) or not first or not named(first) then return "no_stream_name" end
            if not is_time_key(first.name) then return "bad_time" end
        end
        return nil
    end,
}

---------------------------------------------------------------------------
-- Wording: the listing's lines of a record, as items of the tree.

-- Texts are decoded by Wireshark as the field is added (up to a first zero
-- byte, through the encoding) and read back from the field.
local text_of = {}  -- [id] = Field of a text-worded field
for id, f in pairs(T.fields) do
    if f.wording == "TEXT" then text_of[id] = Field.new("jrv." .. f.name) end
end

local function added_text(id)
    local infos = { text_of[id]() }
    local last = infos[#infos]
    return last and tostring(last.value) or ""
end

-- The item of a field read into the record, and its value's text.
local function add_field(ctx, f)
    local range = ctx.tvb:range(f.first, f.last - f.first)
    local shape = T.fields[f.id]
    if f.part == "LENGTH" then return ctx.tree:add(length_of[f.id], range, f.number), tostring(f.number) end
    local pf = field_of[f.id]
    local wording = shape.wording
    if wording == "TEXT" then
        local item = ctx.tree:add_packet_field(pf, range, ctx.encoding)
        return item, added_text(f.id)
    end
    if wording == "NOT_PRINTED" then return ctx.tree:add(pf, range), T.not_printed end
    if wording == "TIME" then
        local t = ctx.record.time
        local text = string.format(T.time_format, t[1], t[2], t[3], t[4], t[5], t[6])
        return ctx.tree:add(pf, range, text), text
    end
    if wording == "FLOAT" then
        local value = range:le_float()
        return ctx.tree:add(pf, range, value), string.format(T.float_format, value)
    end
    local text = tostring(f.number)
    if wording == "SIGNED_NUMBER" and f.number >= 2147483648 then text = tostring(f.number - 4294967296) end
    if wording == "TABLE" then text = T.values[f.id][f.number] or text end
    return ctx.tree:add(pf, range, f.number), text
end

local function hex_text(bytes)
    local out = {}
    for i = 1, #bytes do out[i] = string.format(T.errors.hex_byte, string.byte(bytes, i)) end
    return table.concat(out)
end

local function error_text(r, line)
    local e = T.errors
    if line.kind == "MISSING" then return e.missing_before .. line.label .. e.missing_after end
    if line.kind == "MUST_BE" then return e.must_be_before .. line.label .. e.must_be_middle .. line.value .. e.must_be_after end
    if line.kind == "WRONG" then
        return e.wrong_before .. (line.value ~= "" and line.value or line.label) .. e.wrong_after
    end
    return e.leftover_before .. hex_text(string.sub(r.s, line.first + 1, line.last)) .. e.leftover_after
end

local function add_fault(ctx, first, last, text)
    ctx.tree:add_tvb_expert_info(fault_expert, ctx.tvb:range(first, last - first), text)
    ctx.fault = ctx.fault or text
end

-- The listing's lines as items, in order: one field per value line, the fault
-- (the listing's error line) as an expert item. Gives the value lines.
local function add_listing(ctx, head_only)
    local r = ctx.record
    local lines = {}
    for n, f in ipairs(r.fields) do
        if head_only and n > 2 then break end
        local shape = T.fields[f.id]
        local item, value = add_field(ctx, f)
        local label = f.part == "LENGTH" and shape.length_label or shape.label
        if f.id == T.json_text_id and f.part == "VALUE" then
            -- The text is decoded, then validated; a rejected one is the fault alone.
            local failure = CHECKS[T.forms[r.data_type].name](parse_json(value))
            if failure then
                item:set_hidden()
                add_fault(ctx, f.first, f.last, error_text(r, { kind = "WRONG", label = shape.label,
                    value = T.json[r.data_type].prefix .. T.json[r.data_type][failure] }))
                return lines
            end
        end
        item:set_text(label .. ": " .. value)
        lines[#lines + 1] = { id = f.id, part = f.part, label = label, value = value }
    end
    if head_only then return lines end
    local stop = r.stop
    local words = T.stops[stop.kind] and T.stops[stop.kind][stop.id][stop.part]
    if not words then return lines end
    if words.kind ~= "VALUE" then
        add_fault(ctx, stop.first, stop.last, error_text(r, { kind = words.kind, label = words.label,
            value = words.value, first = stop.first, last = stop.last }))
        return lines
    end
    -- A missing field the listing words as a value.
    local pf = field_of[stop.id]
    local item = ctx.tree:add(pf, ctx.tvb:range(stop.first, stop.last - stop.first), 0)
    item:set_text(words.label .. ": " .. words.value)
    lines[#lines + 1] = { id = stop.id, part = stop.part, label = words.label, value = words.value }
    return lines
end

local function info_text(ctx, lines)
    local r = ctx.record
    local head = T.values[ID_TYPE][r.type] or string.format("0x%02X", r.type or 0)
    if ctx.fault then return head .. " [" .. ctx.fault .. "]" end
    for _, key in ipairs(r.message and r.message.key or {}) do
        for _, line in ipairs(lines) do
            if line.id == key and line.part == "VALUE" then
                return head .. " " .. line.label .. "=" .. line.value
            end
        end
    end
    return head
end

-- The first packet of a frame replaces the Info column, the others are added to
-- it: the column still holding what was last written to it tells a later call
-- for the same frame (after a reassembled packet, TCP calls again for the rest).
local last_info = { frame = nil, text = nil }
local function set_info(pinfo, info)
    local column = pinfo.cols.info
    if last_info.frame == pinfo.number and tostring(column) == last_info.text then
        column:append(" | " .. info)
    else
        column:set(info)
    end
    last_info.frame, last_info.text = pinfo.number, tostring(column)
end

local function show_packet(tvb, pinfo, root, oversize)
    local ctx = { tvb = tvb, encoding = ENCODINGS[jrv.prefs.encoding] or ENC_GB18030 }
    ctx.record = read_packet(tvb:raw(0, tvb:len()))
    ctx.tree = root:add(jrv, tvb:range(0, tvb:len()))
    -- Of a packet longer than allowed only the head is there: its two fields and the fault.
    local lines = add_listing(ctx, oversize ~= nil)
    if oversize then
        add_fault(ctx, 0, tvb:len(), T.errors.oversize .. " (" .. oversize .. " > " .. jrv.prefs.max_packet .. ")")
    end
    set_info(pinfo, info_text(ctx, lines))
end

---------------------------------------------------------------------------
-- Framing: each packet is its type byte, its remaining length and that many
-- bytes; a packet cut over segments waits for the rest.

-- The whole length of the packet at offset and of its head (type and length
-- bytes), or nil while its length field is incomplete; false when the field is
-- longer than allowed.
local function frame_length(tvb, offset, available)
    local remaining, multiplier = 0, 1
    for i = 1, T.max_length_bytes + 1 do
        if i > T.max_length_bytes then return false end
        if i >= available then return nil end
        local b = tvb:range(offset + i, 1):uint()
        remaining = remaining + (b % 128) * multiplier
        multiplier = multiplier * 128
        if b < 128 then return remaining + i + 1, i + 1 end
    end
    return false
end

-- Where a direction's cutting ended (a length field of more than four bytes, or
-- a packet over the limit): its later bytes are not cut, as `read` leaves them.
local tcp_stream = Field.new("tcp.stream")
local uncut_from = {}  -- [direction] = the frame where cutting ended

local function direction_of(pinfo)
    local stream = tcp_stream()
    return tostring(stream and stream.value) .. " " .. tostring(pinfo.src) .. ":" .. tostring(pinfo.src_port)
end

local function dissect(tvb, pinfo, root)
    pinfo.cols.protocol:set("JRV")
    local total_bytes = tvb:len()
    local direction = direction_of(pinfo)
    local ended = uncut_from[direction]
    if ended and pinfo.number > ended then
        root:add(jrv, tvb:range(0, total_bytes)):add(uncut_field, tvb:range(0, total_bytes))
        set_info(pinfo, T.errors.uncut)
        return total_bytes
    end
    local offset = 0
    while offset < total_bytes do
        local available = total_bytes - offset
        local length, head = frame_length(tvb, offset, available)
        if length == nil then
            pinfo.desegment_offset = offset
            pinfo.desegment_len = DESEGMENT_ONE_MORE_SEGMENT
            return total_bytes
        end
        local oversize
        if length == false then
            length = available  -- no packet boundary to find past it
        elseif length > jrv.prefs.max_packet then
            oversize = length
            length = head
        elseif length > available then
            pinfo.desegment_offset = offset
            pinfo.desegment_len = length - available
            return total_bytes
        end
        local packet = tvb:range(offset, length):tvb()
        show_packet(packet, pinfo, root, oversize)
        if oversize or length == available and frame_length(tvb, offset, available) == false then
            uncut_from[direction] = ended or pinfo.number
            return total_bytes
        end
        offset = offset + length
    end
    return total_bytes
end

jrv.dissector = dissect

---------------------------------------------------------------------------
-- Registration: the port, and any port whose client opens with a connect request.

local function starts_with_connect(tvb)
    local n = tvb:len()
    if n < 1 or tvb:range(0, 1):uint() ~= T.connect_type then return false end
    local at = 1
    while at < n and at <= T.max_length_bytes and tvb:range(at, 1):uint() >= 128 do at = at + 1 end
    if at > T.max_length_bytes then return false end
    at = at + 1
    local name = T.protocol_name
    if n < at + 2 + #name then return false end
    if tvb:range(at, 1):uint() ~= 0 or tvb:range(at + 1, 1):uint() ~= #name then return false end
    return tvb:raw(at + 2, #name) == name
end

local function heuristic(tvb, pinfo, root)
    if not starts_with_connect(tvb) then return false end
    pinfo.conversation = jrv
    dissect(tvb, pinfo, root)
    return true
end

local tcp_port = DissectorTable.get("tcp.port")
local registered_port = T.port
tcp_port:add(registered_port, jrv)
jrv:register_heuristic("tcp", heuristic)

function jrv.prefs_changed()
    if registered_port ~= jrv.prefs.tcp_port then
        tcp_port:remove(registered_port, jrv)
        registered_port = jrv.prefs.tcp_port
        tcp_port:add(registered_port, jrv)
    end
end
