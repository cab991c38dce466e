/*
 * Flattens a JSON value into "path = value" lines by recursive descent. JsonLines starts Walk at
 * an empty path, Walk adds ".key" for members and "[i]" for elements, and Leaf writes each scalar.
 * A masked key stops the descent whatever it holds.
 */
#include "json_lines.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexlon::test {

namespace {

std::string Leaf(const QJsonValue& value) {
    // A one-element array writes the value as JSON writes it (strings quoted, escapes kept).
    const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // Strips the array's brackets, e.g. the string a becomes ["a"] (5 bytes), and mid(1, 3) leaves
    // "a" with its quotes.
    return text.mid(1, text.size() - 2).toStdString();
}

void Walk(const QJsonValue& value, const std::string& path, const std::set<QString>& masked,
          std::vector<std::string>& out) {
    // An empty object or array adds no line at all.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const std::string inner = path + "." + it.key().toStdString();
            if (masked.count(it.key()))
                out.push_back(inner + " = <masked>");
            else
                Walk(it.value(), inner, masked, out);
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            Walk(array[i], path + "[" + std::to_string(i) + "]", masked, out);
    } else {
        out.push_back(path + " = " + Leaf(value));
    }
}

}  // namespace

std::vector<std::string> JsonLines(const QJsonValue& value, const std::set<QString>& maskedKeys) {
    std::vector<std::string> out;
    // The root path is empty, so {"a":[1]} gives ".a[0] = 1".
    Walk(value, "", maskedKeys, out);
    return out;
}

}  // namespace vexlon::test
