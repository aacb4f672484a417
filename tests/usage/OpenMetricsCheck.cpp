/*
 * Reads an OpenMetrics text line by line and returns the first fault with its line number, or an
 * empty string. Lines starting with # build up what is known of a metric family; other lines are
 * samples, checked against the family whose metadata came last. The order therefore matters: a
 * sample needs its family's TYPE before it, metadata may not follow samples, and a family may not
 * resume after another has begun.
 */
#include "OpenMetricsCheck.h"

#include "UsageExport.h"

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {
const std::regex NameForm("[a-zA-Z_:][a-zA-Z0-9_:]*");
const std::regex LabelNameForm("[a-zA-Z_][a-zA-Z0-9_]*");
// Matched against the whole word, so "5." and ".5" pass, as does "+Inf", while a lone "." or a
// signed NaN does not.
const std::regex NumberForm(R"([-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?|[-+]?Inf|NaN)");

// The escapes a label value or help text may hold: \\, \" and \n.
bool EscapesAreValid(const std::string& text, bool quotesAllowed) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\') {
            // A backslash at the very end has nothing to escape; testing for that first keeps the
            // next index in range.
            if (i + 1 == text.size() ||
                std::string("\\\"n").find(text[i + 1]) == std::string::npos) {
                return false;
            }
            // Steps over the escaped character too, or the second backslash of an escaped pair
            // would be taken for the start of a new escape.
            ++i;
        } else if (text[i] == '"' && !quotesAllowed) {
            return false;
        }
    }
    return true;
}

// What has been read of one family so far. An empty type or unit means that its line has not come
// yet, which is how a second one is noticed.
struct TFamily {
    std::string type;
    std::string unit;
    bool help = false;
    bool sampled = false;
    // Sample name plus labels of each series seen, to catch repeats.
    std::set<std::string> labelSets;
};

// Reads `{name="value",...}` at `at`; the fault, or "".
std::string ReadLabels(const std::string& line, std::size_t& at, std::string& labelSet) {
    std::set<std::string> names;
    ++at;
    while (at < line.size() && line[at] != '}') {
        const std::size_t equals = line.find('=', at);
        if (equals == std::string::npos) {
            return "a label without a value";
        }
        const std::string name = line.substr(at, equals - at);
        if (!std::regex_match(name, LabelNameForm) || !names.insert(name).second) {
            return "a bad or repeated label name \"" + name + "\"";
        }
        if (equals + 1 >= line.size() || line[equals + 1] != '"') {
            return "a label value without quotes";
        }
        std::size_t end = equals + 2;
        while (end < line.size() && line[end] != '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // value. In a="x\"y" the scan starts at index 3, jumps from 4 to 6 and stops at the
            // quote at 7. A backslash at the end of the line can carry it past the end, hence the
            // >= below.
            end += line[end] == '\\' ? 2 : 1;
        }
        if (end >= line.size()) {
            return "a label value that does not end";
        }
        const std::string value = line.substr(equals + 2, end - equals - 2);
        if (!EscapesAreValid(value, false)) {
            return "a label value with a bad escape: " + value;
        }
        labelSet += name + "=" + value + ";";
        at = end + 1;
        if (at < line.size() && line[at] == ',') {
            ++at;
        }
    }
    if (at >= line.size()) {
        return "labels that do not end";
    }
    ++at;
    return "";
}
} // namespace

std::string OpenMetricsFault(const std::string& text) {
    if (ValidUtf8(text) != text) {
        return "not UTF-8";
    }
    const std::string eof = "# EOF\n";
    // The length is compared first because the subtraction would wrap around for a text shorter
    // than the marker.
    if (text.size() < eof.size() || text.compare(text.size() - eof.size(), eof.size(), eof) != 0) {
        return "does not end with # EOF";
    }
    std::map<std::string, TFamily> families;
    std::string current;
    // The final marker is cut off here, so a # EOF met in the loop is an early one; it has no name
    // after it and fails as an unknown comment.
    std::istringstream lines(text.substr(0, text.size() - eof.size()));
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        if (line.empty()) {
            return where + "empty";
        }
        if (line[0] == '#') {
            std::istringstream words(line);
            std::string hash, kind, name;
            words >> hash >> kind >> name;
            if (hash != "#" || !std::regex_match(name, NameForm)) {
                return where + "a comment OpenMetrics does not have";
            }
            std::string rest;
            std::getline(words, rest);
            // Extraction stops before the space that follows the name. Just that one is removed;
            // further spaces stay and make a TYPE or UNIT fail.
            if (!rest.empty() && rest[0] == ' ') {
                rest.erase(0, 1);
            }
            if (name != current) {
                // Changing to a name already in the map means the family was left and taken up
                // again, as in a, b, a.
                if (families.count(name) != 0) {
                    return where + "family " + name + " appears twice";
                }
                current = name;
            }
            TFamily& family = families[name];
            if (family.sampled) {
                return where + "metadata after samples";
            }
            if (kind == "TYPE") {
                if (!family.type.empty() ||
                    !std::regex_match(rest, std::regex("counter|gauge|unknown|info|stateset"))) {
                    return where + "a bad or second TYPE";
                }
                family.type = rest;
            } else if (kind == "UNIT") {
                // The length test keeps the subtraction from wrapping. For x_bytes with unit
                // bytes, 7 - 5 - 1 = 1, and the name from there on is _bytes.
                if (!family.unit.empty() || rest.empty() || name.size() < rest.size() + 1 ||
                    name.compare(name.size() - rest.size() - 1, std::string::npos, "_" + rest) !=
                        0) {
                    return where + "a unit the name does not end with";
                }
                family.unit = rest;
            } else if (kind == "HELP") {
                if (family.help || !EscapesAreValid(rest, false)) {
                    return where + "a second HELP or one with a bad escape";
                }
                family.help = true;
            } else {
                return where + "an unknown descriptor " + kind;
            }
            continue;
        }
        std::size_t at = 0;
        while (at < line.size() && line[at] != '{' && line[at] != ' ') {
            ++at;
        }
        std::string name = line.substr(0, at);
        if (current.empty() || families.count(current) == 0 || families[current].type.empty()) {
            return where + "a sample before its family's TYPE";
        }
        TFamily& family = families[current];
        // A counter's samples carry a suffix, _total or _created, that its metadata lines lack;
        // other types use the family name as it is.
        const std::string wanted = family.type == "counter" ? current + "_total" : current;
        if (name != wanted && !(family.type == "counter" && name == current + "_created")) {
            return where + "sample " + name + " outside its family " + current;
        }
        // The sample name is part of the key, so _total and _created with the same labels are two
        // series.
        std::string labelSet = name + ":";
        if (at < line.size() && line[at] == '{') {
            if (std::string fault = ReadLabels(line, at, labelSet); !fault.empty()) {
                return where + fault;
            }
        }
        if (at >= line.size() || line[at] != ' ') {
            return where + "no value";
        }
        std::istringstream values(line.substr(at + 1));
        std::string value, timestamp, extra;
        values >> value >> timestamp >> extra;
        // Extraction swallows runs of spaces, so double ones have to be looked for in the line
        // itself. The timestamp is optional, but a third word is a fault.
        if (!std::regex_match(value, NumberForm) ||
            (!timestamp.empty() && !std::regex_match(timestamp, NumberForm)) || !extra.empty() ||
            line.find("  ") != std::string::npos) {
            return where + "a bad value";
        }
        if (!family.labelSets.insert(labelSet).second) {
            return where + "a repeated series";
        }
        family.sampled = true;
    }
    return "";
}
