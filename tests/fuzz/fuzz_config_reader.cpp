// libFuzzer target for the configuration reader: any bytes are decoded, split into logical lines and pairs and
// handed to the terminal configuration model. Whatever loads must save, and whatever saves must load back as
// the same configuration. A template file holds only options, and every option the reader gives can be written
// so that it reads back: there a save may never be refused.
#include "common/CLSI.h"
#include "common/configFile.h"
#include "common/textConfigFile.h"
#include "platform/win/files.h"
#include "tests/fuzz/fuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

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

// A folder in memory when the machine has one: every input is saved and read back twice, and each save is
// flushed to its disk before its rename; on a disk those flushes, not the reader, took nearly all of the time.
std::string scratchFolder() {
  if (::access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm/";
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/";
}

// One scratch file per process, removed after every input (a crash leaves it for a look); the template file
// goes beside it under its own name.
struct scratch {
  std::u16string file;
  std::u16string folder;
  std::string templateName;
  scratch() {
    const std::string where = scratchFolder();
    file = vxfs::consolePath(where + "fuzz_config_reader." + std::to_string(getpid()) + ".vxc");
    folder = vxfs::consolePath(where);
    templateName = "fuzz_config_reader_template." + std::to_string(getpid());
    fuzz::dropLogLines();
  }
};

std::u16string optionsPicture(const optionList& list) {
  std::u16string out;
  for (std::uint32_t i = 0; i < list.count(); ++i) {
    const option* o = list.at(i);
    for (const char* k = o->key.text; *k; ++k) out.push_back(static_cast<unsigned char>(*k));
    out += u'=';
    out += o->value.text;
    out += u'\n';
  }
  return out;
}

void templateRoundTrip(const std::uint8_t* data, std::size_t size, const scratch& place) {
  GUITemplatesFile first(place.templateName.c_str());
  textConfigFile reader;
  if (!reader.openBytes(data, size)) return;
  if (reader.feed(first, nullptr) != textConfigFile::parseResult::ok) return;
  fuzz::check(first.saveTo(place.folder.c_str()));
  GUITemplatesFile second(place.templateName.c_str());
  fuzz::check(second.loadFrom(place.folder.c_str()));
  fuzz::check(optionsPicture(first) == optionsPicture(second));
  vxfs::removeFile(place.folder + vxfs::fromUtf8(place.templateName) + u".vxc");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static scratch place;
  readWithoutJoin(data, size);
  templateRoundTrip(data, size, place);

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
