// A JSON value as lines of "path = value", one leaf a line in key order, for a golden
// transcript: a changed field shows as one changed line. Values of the given keys, which differ
// from run to run (durations), are written as "<masked>".
#pragma once

#include <QJsonValue>
#include <set>
#include <string>
#include <vector>

namespace vexlon::test {

std::vector<std::string> JsonLines(const QJsonValue& value, const std::set<QString>& maskedKeys);

}  // namespace vexlon::test
