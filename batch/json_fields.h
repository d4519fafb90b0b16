// Typed reading of the JSON files of a set (summary.json, vectors.bin.json,
// manifest.json). They come from disk, where anyone may have edited them: a
// member of the wrong type is a message that names the member and what it
// is, never an exception, and a file too large or too deeply nested for a
// summary is refused before the JSON library holds it.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Reads and parses a JSON file of at most `most_bytes`; false with a message
// naming the file (missing, unreadable, too large, not JSON).
bool read_json_file(const std::string& path, std::size_t most_bytes, nlohmann::json& j, std::string& error);

// A member of object `j`: false with `error` set ("\"version\" is a
// number, not a string") when it is there and of another type, or missing
// and `required` ("\"n\" is missing"). A missing optional member leaves `v`
// as it was.
bool json_text(const nlohmann::json& j, const char* key, std::string& v, bool required, std::string& error);
// An unsigned integer.
bool json_count(const nlohmann::json& j, const char* key, uint64_t& v, bool required, std::string& error);
// An array of strings.
bool json_texts(const nlohmann::json& j, const char* key, std::vector<std::string>& v, bool required,
                std::string& error);
// A value that is an array of strings (`what` names it in the message).
bool json_strings(const nlohmann::json& v, const char* what, std::vector<std::string>& out, std::string& error);
// An object: `member` points at it, or is null when it is missing and optional.
bool json_object(const nlohmann::json& j, const char* key, const nlohmann::json*& member, bool required,
                 std::string& error);
