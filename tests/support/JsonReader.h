#pragma once

// A small strict JSON reader for tests that check what the program writes: objects keep their keys
// in file order, numbers must be integers. Anything malformed throws std::runtime_error with the
// offset, so a test fails on a broken file instead of reading half of it.

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

struct TJsonMember;

struct TJsonValue {
    enum class TKind { Null, Bool, Integer, Decimal, String, Array, Object };

    TKind Kind = TKind::Null;
    bool Bool = false;
    std::int64_t Integer = 0;
    double Number = 0; // an Integer or a Decimal (digits after a point, no exponent)
    std::string String;
    std::vector<TJsonValue> Items;    // Array
    std::vector<TJsonMember> Members; // Object, in file order

    std::vector<std::string> Keys() const;
    const TJsonValue& operator[](const std::string& key) const;
};

// A named type rather than std::pair, which may not hold the still incomplete TJsonValue.
struct TJsonMember {
    std::string first;
    TJsonValue second;
};

inline std::vector<std::string> TJsonValue::Keys() const {
    std::vector<std::string> keys;
    for (const auto& member : Members)
        keys.push_back(member.first);
    return keys;
}

inline const TJsonValue& TJsonValue::operator[](const std::string& key) const {
    for (const auto& member : Members)
        if (member.first == key) return member.second;
    throw std::runtime_error("no key \"" + key + "\"");
}

class TJsonReader {
  public:
    static TJsonValue Parse(const std::string& text) {
        TJsonReader reader(text);
        TJsonValue value = reader.Value();
        reader.SkipSpace();
        if (reader.At_ != text.size()) reader.Fail("text after the value");
        return value;
    }

  private:
    explicit TJsonReader(const std::string& text) : Text_(text) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(At_));
    }

    void SkipSpace() {
        while (At_ < Text_.size() &&
               (Text_[At_] == ' ' || Text_[At_] == '\n' || Text_[At_] == '\r' || Text_[At_] == '\t'))
            ++At_;
    }

    char Peek() {
        SkipSpace();
        if (At_ >= Text_.size()) Fail("unexpected end");
        return Text_[At_];
    }

    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected '") + c + "'");
        ++At_;
    }

    bool Literal(const char* word) {
        const std::string w(word);
        if (Text_.compare(At_, w.size(), w) != 0) return false;
        At_ += w.size();
        return true;
    }

    TJsonValue Value() {
        TJsonValue value;
        const char c = Peek();
        if (c == '{') {
            value.Kind = TJsonValue::TKind::Object;
            ++At_;
            if (Peek() == '}') {
                ++At_;
                return value;
            }
            for (;;) {
                if (Peek() != '"') Fail("expected a key");
                std::string key = StringBody();
                Expect(':');
                value.Members.push_back({std::move(key), Value()});
                if (Peek() == ',') {
                    ++At_;
                    continue;
                }
                Expect('}');
                return value;
            }
        }
        if (c == '[') {
            value.Kind = TJsonValue::TKind::Array;
            ++At_;
            if (Peek() == ']') {
                ++At_;
                return value;
            }
            for (;;) {
                value.Items.push_back(Value());
                if (Peek() == ',') {
                    ++At_;
                    continue;
                }
                Expect(']');
                return value;
            }
        }
        if (c == '"') {
            value.Kind = TJsonValue::TKind::String;
            value.String = StringBody();
            return value;
        }
        if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            value.Kind = TJsonValue::TKind::Integer;
            const std::size_t start = At_;
            value.Integer = IntegerBody();
            value.Number = static_cast<double>(value.Integer);
            if (At_ < Text_.size() && Text_[At_] == '.') {
                ++At_;
                if (At_ >= Text_.size() || !std::isdigit(static_cast<unsigned char>(Text_[At_])))
                    Fail("expected a digit after the point");
                while (At_ < Text_.size() && std::isdigit(static_cast<unsigned char>(Text_[At_])))
                    ++At_;
                value.Kind = TJsonValue::TKind::Decimal;
                value.Number = std::stod(Text_.substr(start, At_ - start));
            }
            return value;
        }
        if (Literal("true")) {
            value.Kind = TJsonValue::TKind::Bool;
            value.Bool = true;
            return value;
        }
        if (Literal("false")) {
            value.Kind = TJsonValue::TKind::Bool;
            return value;
        }
        if (Literal("null")) return value;
        Fail("unexpected character");
    }

    std::string StringBody() {
        ++At_; // opening quote
        std::string out;
        while (At_ < Text_.size() && Text_[At_] != '"') {
            if (Text_[At_] == '\\' || static_cast<unsigned char>(Text_[At_]) < 0x20)
                Fail("escapes and control characters are not expected here");
            out += Text_[At_++];
        }
        if (At_ >= Text_.size()) Fail("unterminated string");
        ++At_;
        return out;
    }

    std::int64_t IntegerBody() {
        const std::size_t start = At_;
        if (Text_[At_] == '-') ++At_;
        if (At_ >= Text_.size() || !std::isdigit(static_cast<unsigned char>(Text_[At_])))
            Fail("expected a digit");
        if (Text_[At_] == '0' && At_ + 1 < Text_.size() &&
            std::isdigit(static_cast<unsigned char>(Text_[At_ + 1])))
            Fail("leading zero");
        while (At_ < Text_.size() && std::isdigit(static_cast<unsigned char>(Text_[At_])))
            ++At_;
        if (At_ < Text_.size() && (Text_[At_] == 'e' || Text_[At_] == 'E'))
            Fail("exponents are not expected");
        if (At_ - start > 18) Fail("number too long");
        return std::stoll(Text_.substr(start, At_ - start));
    }

    const std::string& Text_;
    std::size_t At_ = 0;
};
