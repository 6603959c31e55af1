#pragma once

// Large inputs that both the tests and the benchmarks feed the program: an
// assistant task of many steps and the openpyxl script of a big workbook.
// Header-only and free of QtTest, so that bench/ can include it too.

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace SampleInputs
{
// A task of `steps` element steps whose labels are 字段0, 字段1, … in the
// order given by `reversed`; `enter` makes it an enter task.
inline nlohmann::json bigTask(const std::string& name, bool enter, int steps, bool reversed)
{
    nlohmann::json actions = nlohmann::json::array();
    for (int a = 0; a < steps; ++a) {
        const int label = reversed ? steps - 1 - a : a;
        actions.push_back({{"name", "输入【字段" + std::to_string(label) + "】"},
                           {"desc", "第" + std::to_string(a) + "步"},
                           {"scriptType", "element"},
                           {"xpath", "//form[@id='main']/div[" + std::to_string(a) + "]/input"},
                           {"objectType", "input"},
                           {"method", "fill"}});
    }
    nlohmann::json task = {{"name", name}, {"sysName", "甲系统"}, {"actions", actions}};
    if (enter)
        task["type"] = "数据录入";
    return task;
}

// The python3 script (run with `-c`, then the path and the number of rows)
// that writes a workbook of one sheet "S": ten columns headed "姓名", "列1"
// ... "列9", then the data rows ("人0", 1, 2, ... 9 and so on).
inline QString bigWorkbookScript()
{
    return QStringLiteral("import sys, openpyxl\n"
                          "wb = openpyxl.Workbook(write_only=True)\n"
                          "ws = wb.create_sheet('S')\n"
                          "ws.append(['姓名'] + ['列%d' % c for c in range(1, 10)])\n"
                          "row = list(range(10))\n"
                          "for r in range(int(sys.argv[2])):\n"
                          "    row[0] = '人%d' % r\n"
                          "    ws.append(row)\n"
                          "wb.save(sys.argv[1])\n");
}
} // namespace SampleInputs
