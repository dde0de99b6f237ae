#pragma once

#include <QString>

#include <stdexcept>

namespace tessarin {

// Why a JSON object did not read. `description()` names the key path ("devices[2].cert");
// callers with their own wording build it from `reason()`, `key()` and `detail()`.
class JsonDecodeError : public std::runtime_error {
public:
    enum class Reason {
        notJson,    // the text does not parse
        notObject,  // the top level is not an object
        missingKey, // the key is absent
        nullValue,  // the key is null where a value is required
        wrongType,  // the value has another type, or is a number out of range
        notBase64,  // the string is not strict base64
    };

    JsonDecodeError(Reason reason, QString description, QString key = {}, QString path = {}, QString detail = {});

    Reason reason() const { return m_reason; }
    QString description() const { return m_description; }
    // The member's own name, without its parents or an array index ("cert").
    QString key() const { return m_key; }
    // Where it sits in the document ("devices[2].cert").
    QString path() const { return m_path; }
    // What the value should have been ("a string") for a missing, null or mistyped key; the
    // parser's complaint for text that is not JSON.
    QString detail() const { return m_detail; }

private:
    Reason m_reason;
    QString m_description;
    QString m_key;
    QString m_path;
    QString m_detail;
};

} // namespace tessarin
