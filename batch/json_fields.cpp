/*
 * Reads a JSON file whole, parses it and hands out its members with their types checked. The
 * member readers share one path: a lookup that tells a missing member from a present one, a type
 * test, then the assignment. Outputs passed by value type are written only after the test
 * succeeds, so a refused member leaves the caller's earlier value in place. Failures travel as a
 * false return with the text in `error`.
 */
#include "batch/json_fields.h"

#include "batch/file_chunks.h"

namespace {

using json = nlohmann::json;

// The parser stores integers without a minus sign as unsigned, so number_integer here means one
// written with a minus.
std::string kind_of(const json& v)
{
    switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::number_unsigned: return "a whole number";
    case json::value_t::number_integer: return "a negative number";
    case json::value_t::number_float: return "a number with a fraction";
    default: return "no JSON value";
    }
}

// The member, or null; false with the message when it is missing and needed.
bool member(const json& j, const char* key, bool required, const json*& m, std::string& error)
{
    // A `j` that is no object counts as one without the member.
    const auto it = j.is_object() ? j.find(key) : j.end();
    m = it != j.end() ? &*it : nullptr;
    if (!m && required) {
        error = "\"" + std::string(key) + "\" is missing";
        return false;
    }
    return true;
}

bool wrong(const char* key, const json& v, const char* wanted, std::string& error)
{
    error = "\"" + std::string(key) + "\" is " + kind_of(v) + ", not " + wanted;
    return false;
}

}  // namespace

bool read_json_file(const std::string& path, std::size_t most_bytes, json& j, std::string& error)
{
    std::string text;
    // The limit is tested after each append, so `text` can pass it by part of a chunk: with a
    // limit of 10 and chunks of 8, it holds 16 when the callback returns false.
    if (!read_chunks(
            path,
            [&](const char* data, std::size_t size) {
                text.append(data, size);
                return text.size() <= most_bytes;
            },
            error))
        return false;
    if (text.size() > most_bytes) {
        error = path + ": larger than " + std::to_string(most_bytes) + " bytes: no file a set writes";
        return false;
    }
    // With exceptions off, a syntax error yields a discarded value, which `j` then holds.
    j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        error = path + ": not JSON";
        return false;
    }
    return true;
}

bool json_text(const json& j, const char* key, std::string& v, bool required, std::string& error)
{
    const json* m = nullptr;
    if (!member(j, key, required, m, error))
        return false;
    if (!m)
        return true;
    if (!m->is_string())
        return wrong(key, *m, "a string", error);
    v = m->get_ref<const std::string&>();
    return true;
}

bool json_count(const json& j, const char* key, uint64_t& v, bool required, std::string& error)
{
    const json* m = nullptr;
    if (!member(j, key, required, m, error))
        return false;
    if (!m)
        return true;
    // 3.0 and -1 are refused, and so is an integer past 2^64 - 1, which the parser stores as
    // floating point.
    if (!m->is_number_unsigned())
        return wrong(key, *m, "a whole number", error);
    v = m->get<uint64_t>();
    return true;
}

bool json_strings(const json& v, const char* what, std::vector<std::string>& out, std::string& error)
{
    if (!v.is_array())
        return wrong(what, v, "an array of strings", error);
    // Collected aside, so that a bad element late in the array leaves `out` unchanged.
    std::vector<std::string> strings;
    for (const json& e : v) {
        if (!e.is_string()) {
            error = "\"" + std::string(what) + "\" holds " + kind_of(e) + ", not only strings";
            return false;
        }
        strings.push_back(e.get_ref<const std::string&>());
    }
    out = std::move(strings);
    return true;
}

bool json_texts(const json& j, const char* key, std::vector<std::string>& v, bool required, std::string& error)
{
    const json* m = nullptr;
    if (!member(j, key, required, m, error))
        return false;
    return !m || json_strings(*m, key, v, error);
}

// `m` points into `j`, so it is good only while `j` lives unchanged. After a type error it still
// points at the wrong value: use it only on true.
bool json_object(const json& j, const char* key, const json*& m, bool required, std::string& error)
{
    if (!member(j, key, required, m, error))
        return false;
    if (m && !m->is_object())
        return wrong(key, *m, "an object", error);
    return true;
}
