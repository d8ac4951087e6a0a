// libFuzzer target for the configuration reader: any bytes are decoded, split into logical lines and pairs and
// handed to the terminal configuration model. Whatever loads must save, and whatever saves must load back as
// the same configuration.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "common/configFile.h"
#include "common/textConfigFile.h"
#include "platform/win/files.h"
#include "tests/fuzz/fuzzSupport.h"

namespace {

// A configuration's picture for comparing two of them.
std::u16string picture(const configFile& c) {
    std::u16string out;
    auto addList = [&out](const optionList& list) {
        for (std::uint32_t i = 0; i < list.count(); ++i) {
            const option* o = list.at(i);
            for (const char* k = o->key.text; *k; ++k) out.push_back(static_cast<unsigned char>(*k));
            out += u'=';
            out += o->value.text;
            out += u'\n';
        }
    };
    addList(c.options);
    for (const stroka<char>* name : c.templateNames) {
        out += u"T:";
        for (const char* k = name->text; *k; ++k) out.push_back(static_cast<unsigned char>(*k));
        out += u'\n';
    }
    for (int m = 0; m < 2; ++m) {
        for (const screen* s : c.screens(m == 1)) {
            out += s->hidden ? u"S+\n" : u"S\n";
            for (const connectionEntry* e : s->connections) {
                out += u"C:";
                for (const char* k = e->name.text; *k; ++k) out.push_back(static_cast<unsigned char>(*k));
                out += u'\n';
                addList(e->options);
            }
        }
        out += u"|\n";
    }
    return out;
}

// The reader without the join rule, as the groups and port files use it.
void readWithoutJoin(const std::uint8_t* data, std::size_t size) {
    textConfigFile reader;
    if (!reader.openBytes(data, size)) return;
    stroka<char> key;
    stroka<char16_t> value;
    while (reader.nextLine(false)) reader.splitLine(key, value);
}

// One scratch file per process, removed after every input (a crash leaves it for a look).
struct scratch {
    std::u16string file;
    scratch() {
        file = vxfs::consolePath("/tmp/fuzz_config_reader." + std::to_string(getpid()) + ".vxc");
        fuzz::dropLogLines();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static scratch place;
    readWithoutJoin(data, size);

    configFile first;
    textConfigFile reader;
    if (!reader.openBytes(data, size)) return 0;
    if (reader.feed(first, nullptr) != textConfigFile::parseResult::ok) return 0;
    first.normalize();

    if (!first.save(place.file.c_str())) return 0;  // refused: a name or value the format cannot carry
    configFile second;
    if (!second.load(place.file.c_str(), nullptr)) std::abort();
    if (picture(first) != picture(second)) std::abort();
    vxfs::removeFile(place.file);
    return 0;
}
