// SPDX-License-Identifier: MIT
// Reading a hive file: from its bytes to the tree of keys and values, for files of 1, 4 and
// 16 MB whose values all lie in one key (the shape of a key that collects one value per
// user, shortcut or job). Reading must stay linear in the size: the time per megabyte of the
// largest file is compared with that of the smallest in the same run.
#include "RegFile.h"

#include <benchmark/benchmark.h>

namespace {

// A hive of about megabytes MB: one key with values of some 40 bytes each.
QByteArray hiveOfSize(int megabytes) {
    QByteArray text = "Windows Registry Editor Version 5.00\n\n"
                      "[HKEY_CURRENT_USER\\SOFTWARE\\Zorvant\\Popup Client\\shortcuts]\n";
    const qsizetype target = qsizetype(megabytes) * 1024 * 1024;
    text.reserve(target + 64);
    for (int i = 0; text.size() < target; ++i)
        text += "\"Shortcut " + QByteArray::number(i) + "\"=\"0000,D" +
                QByteArray::number(i % 1000) + ",P" + QByteArray::number(i % 77) + "\"\n";
    return text;
}

void BM_ReadHiveOneKey(benchmark::State &state) {
    const QByteArray bytes = hiveOfSize(int(state.range(0)));
    const QStringList path = zv::splitRegPath(QStringLiteral("SOFTWARE\\Zorvant\\Popup Client"));
    for (auto _ : state) {
        const zv::RegHiveKey root = zv::parseRegText(
            zv::decodeRegBytes(bytes), QStringLiteral("HKEY_CURRENT_USER"), QStringLiteral("b"));
        const zv::RegHiveKey *key = root.find(path);
        if (!key || key->subKeys.size() != 1) {
            state.SkipWithError("the hive did not parse as written");
            break;
        }
        benchmark::DoNotOptimize(key);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
    state.counters["MB"] = double(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReadHiveOneKey)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

} // namespace
