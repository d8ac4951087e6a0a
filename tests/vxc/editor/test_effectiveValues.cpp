// The value a terminal gets for an option and where the option editor says it comes from: own options,
// templates from the last to the first, the general template, connection files, entry corrections and the
// version's defaults; also the second-monitor mode and the source texts.
#include "common/CLSI.h"
#include "tests/support/configTestSupport.h"
#include "tests/support/fakeSpec.h"
#include "tests/support/testValues.h"
#include "vxc/editor/effectiveValues.h"
#include "vxc/editor/optionsDialog.h"
#include "vxc/model/GUIConfigFile.h"

#include <gtest/gtest.h>
#include <string>

using vxtest::LogCapture;

namespace {

std::string utf8(const stroka<char16_t>& s) { return vxtest::narrow(s.text); }

// A terminal with own options, the templates T1 then T2, the general template, and two screens on monitor 1
// ({C1 corrected; unnamed entry with a correction}) and one on monitor 2 ({C1}).
class effectiveValues : public ::testing::Test {
 protected:
  void SetUp() override {
    t1 = new GUITemplatesFile("T1");
    t1->set("shared", u"from T1", nullptr);
    t1->set("onlyT1", u"t1", nullptr);
    t1->set("alpha", u"t1 alpha", nullptr);
    t2 = new GUITemplatesFile("T2");
    t2->set("shared", u"from T2", nullptr);
    t2->set("generalToo", u"t2", nullptr);
    registerTemplate(t1);
    registerTemplate(t2);
    allTemplate.set("general", u"g", nullptr);
    allTemplate.set("generalToo", u"g2", nullptr);
    c1 = new GUIConnectionsFile("C1");
    c1->set("server", u"file server", nullptr);
    c1->set("protocol", u"rdp", nullptr);
    registerConnection(c1);

    config.options.set("own", u"mine", nullptr);
    config.resolvedTemplates.push(t1);
    config.resolvedTemplates.push(t2);

    config.screensM1.deleteAll();
    auto* s0 = new screen;
    auto* corrected = new connectionEntry("C1");
    corrected->connection = c1;
    corrected->options.set("server", u"corrected", nullptr);
    s0->connections.push(corrected);
    auto* unnamed = new connectionEntry;
    unnamed->options.set("beta", u"own beta", nullptr);
    s0->connections.push(unnamed);
    s0->connections.push(nullptr);  // a lost entry: index 2
    config.screensM1.push(s0);
    config.screensM1.push(nullptr);  // a lost screen: index 1
    auto* m2 = new screen;
    auto* plain = new connectionEntry("C1");
    plain->connection = c1;
    m2->connections.push(plain);
    config.screensM2.push(m2);
  }
  void TearDown() override {
    templateRegistry.clear();
    connectionRegistry.clear();
    allTemplate.clear();
  }

  GUITemplatesFile* t1 = nullptr;
  GUITemplatesFile* t2 = nullptr;
  GUIConnectionsFile* c1 = nullptr;
  GUIConfigFile config;
  const specRecord* spec = &vxtest::fakeSpec;
};

TEST_F(effectiveValues, valueAndSourceOfTheWholeConfiguration) {
  struct row {
    const char* key;
    const char* value;
    int code;
    const char* source;
  } rows[] = {
      {"own", "mine", valueFromTerminal, ""},
      {"OWN", "mine", valueFromTerminal, ""},
      {"shared", "from T2", valueFromTemplate, "T2"},  // the last template wins
      {"onlyT1", "t1", valueFromTemplate, "T1"},
      {"alpha", "t1 alpha", valueFromTemplate, "T1"},  // a template beats the version's default
      {"generalToo", "t2", valueFromTemplate, "T2"},   // a template beats the general template
      {"general", "g", valueFromGeneral, ""},
      {"beta", "B", valueFromDefault, ""},  // set nowhere: the version's default
      {"both", "", valueFromDefault, ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.key);
    LogCapture log;
    stroka<char16_t> value(u"stale");
    stroka<char> source;
    EXPECT_EQ(config.valueSource(r.key, value, source, spec), r.code);
    EXPECT_EQ(utf8(value), r.value);
    EXPECT_STREQ(source.text, r.source);
    EXPECT_EQ(utf8(config.effectiveValue(r.key, spec)), r.value);
    EXPECT_TRUE(log.reports.empty());
  }
}

TEST_F(effectiveValues, keyTheVersionDoesNotKnow) {
  {
    LogCapture log;
    stroka<char16_t> value(u"stale");
    stroka<char> source;
    EXPECT_EQ(config.valueSource("nosuch", value, source, spec), valueFromDefault);
    EXPECT_EQ(utf8(value), "");
    EXPECT_TRUE(log.hasReport("GUIConfigFile", 281));
  }
  {
    LogCapture log;
    EXPECT_EQ(utf8(config.effectiveValue("nosuch", spec)), "");
    EXPECT_FALSE(log.reports.empty());  // reported by the general template's look-up
  }
  {
    // Without a version there is no default to miss: empty and quiet.
    LogCapture log;
    stroka<char16_t> value(u"stale");
    stroka<char> source;
    EXPECT_EQ(config.valueSource("nosuch", value, source, nullptr), valueFromDefault);
    EXPECT_EQ(utf8(value), "");
    EXPECT_EQ(utf8(config.effectiveValue("alpha", nullptr)), "t1 alpha");
    EXPECT_EQ(utf8(config.effectiveValue("beta", nullptr)), "");
    EXPECT_TRUE(log.reports.empty());
  }
}

TEST_F(effectiveValues, namingTheGeneralTemplateMakesItATemplateOfTheTerminal) {
  GUIConfigFile named(config);
  named.resolvedTemplates.clear();
  named.addTemplateName("ALL");
  ASSERT_EQ(named.resolveTemplates().length, 0u);
  ASSERT_EQ(named.resolvedTemplates.count, 1u);
  EXPECT_EQ(named.resolvedTemplates.item[0], &allTemplate);
  stroka<char16_t> value;
  stroka<char> source;
  EXPECT_EQ(named.valueSource("general", value, source, spec), valueFromTemplate);
  EXPECT_STREQ(source.text, "all");
  EXPECT_EQ(utf8(value), "g");
}

TEST_F(effectiveValues, selectedConnectionEntry) {
  struct row {
    int screenIndex, connectionIndex;
    bool monitor2;
    const char* key;
    const char* value;        // valueForSelection
    const char* valueReport;  // "source:line", or "" for none
    int code;                 // valueSourceForSelection
    const char* source;       // the name is written only by codes 2, 3 and 4
    int sourceReport;
  } rows[] = {
      {-1, -1, false, "shared", "from T2", "", valueFromTemplate, "T2", 0},
      {0, 0, false, "server", "corrected", "", valueFromCorrection, "C1", 0},
      {0, 0, false, "protocol", "rdp", "", valueFromConnection, "C1", 0},
      {0, 0, false, "own", "mine", "", valueFromTerminal, "keep", 0},
      {0, 0, false, "alpha", "t1 alpha", "", valueFromTemplate, "T1", 0},
      {0, 1, false, "beta", "own beta", "", valueFromCorrection, "", 0},  // no connection file to name
      // Not in the entry and unknown to the version: empty, reported by each look-up.
      {0, 1, false, "server", "", "optionList:202", valueFromDefault, "keep", 281},
      {0, 0, true, "server", "file server", "", valueFromConnection, "C1", 0},
      {0, 0, true, "beta", "B", "", valueFromDefault, "keep", 0},
      // Either index unset: the source falls back to the whole configuration, the value does not.
      {0, -1, false, "shared", "", "GUIConfigFile:57", valueFromTemplate, "T2", 0},
      {-1, 0, false, "shared", "", "GUIConfigFile:53", valueFromTemplate, "T2", 0},
      // Out of range or lost: an empty value and no source.
      {2, 0, false, "server", "", "GUIConfigFile:53", valueFromNowhere, "keep", 298},
      {1, 0, false, "server", "", "GUIConfigFile:54", valueFromNowhere, "keep", 299},
      {0, 3, false, "server", "", "GUIConfigFile:57", valueFromNowhere, "keep", 302},
      {0, 2, false, "server", "", "GUIConfigFile:59", valueFromNowhere, "keep", 304},
      {1, 0, true, "server", "", "GUIConfigFile:53", valueFromNowhere, "keep", 298},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.screenIndex << "/" << r.connectionIndex << (r.monitor2 ? " M2 " : " ")
                                    << r.key);
    optionEditorSelection selection{&config, spec, r.monitor2, r.screenIndex, r.connectionIndex};
    {
      LogCapture log;
      EXPECT_EQ(utf8(GUIConfigFile::valueForSelection(r.key, selection)), r.value);
      std::string places;
      for (const auto& report : log.reports) places += report.source + ":" + std::to_string(report.line);
      EXPECT_EQ(places, r.valueReport);
    }
    {
      LogCapture log;
      stroka<char16_t> value(u"keep");
      stroka<char> source("keep");
      EXPECT_EQ(GUIConfigFile::valueSourceForSelection(r.key, value, source, selection), r.code);
      EXPECT_STREQ(source.text, r.source);
      if (r.code == valueFromNowhere) {
        EXPECT_EQ(utf8(value), "keep");  // left as it was
      }
      if (r.sourceReport) {
        EXPECT_TRUE(log.hasReport("GUIConfigFile", r.sourceReport));
      } else {
        EXPECT_TRUE(log.reports.empty());
      }
    }
  }
}

TEST_F(effectiveValues, selectionWithoutConfigurationIsReportedNotFollowed) {
  LogCapture log;
  optionEditorSelection none;
  EXPECT_EQ(utf8(GUIConfigFile::valueForSelection("own", none)), "");
  stroka<char16_t> value;
  stroka<char> source;
  EXPECT_EQ(GUIConfigFile::valueSourceForSelection("own", value, source, none), valueFromNowhere);
  EXPECT_EQ(log.reports.size(), 2u);
}

TEST_F(effectiveValues, optionSetAnywhereAndSecondMonitorMode) {
  EXPECT_TRUE(config.resolveOption("own"));
  EXPECT_TRUE(config.resolveOption("onlyT1"));
  EXPECT_TRUE(config.resolveOption("general"));
  EXPECT_TRUE(config.resolveOption("ALPHA"));
  EXPECT_FALSE(config.resolveOption("beta"));      // a version default does not count
  EXPECT_FALSE(config.resolveOption("protocol"));  // nor does a connection file

  EXPECT_EQ(config.secondMonitorMode(), 2);  // a monitor-2 screen decides, whatever M2_display says
  config.screensM2.deleteAll();
  EXPECT_EQ(config.secondMonitorMode(), 0);
  t1->set("M2_display", u"", nullptr);  // set, even to nothing, is set
  EXPECT_EQ(config.secondMonitorMode(), 1);
  t1->remove("M2_display");
  allTemplate.set("m2_DISPLAY", u"1920x1080", nullptr);
  EXPECT_EQ(config.secondMonitorMode(), 1);
  allTemplate.remove("m2_DISPLAY");
  config.options.set("M2_display", u"1280x1024", nullptr);
  EXPECT_EQ(config.secondMonitorMode(), 1);
  config.addScreen(true);
  EXPECT_EQ(config.secondMonitorMode(), 2);
}

TEST(valueSourceText, textPerCode) {
  struct row {
    int code;
    const char* name;
    std::u16string text;
  } rows[] = {
      {valueFromDefault, "X", u"Значение по умолчанию"},
      {valueFromGeneral, "X", u"Общая политика"},
      {valueFromTemplate, "T2", u"Шаблон T2"},
      {valueFromConnection, "C1", u"Соединение C1"},
      {valueFromCorrection, "C1", u"Корректирующий параметр соединения C1"},
      {valueFromCorrection, "", u"Корректирующий параметр соединения "},
      {valueFromTerminal, "X", u"Конфигурация терминала"},
      {valueFromNowhere, "X", u""},
      {-1, "X", u""},
      {valueFromTemplate, nullptr, u"Шаблон "},
      {valueFromTemplate, "\xE9", u"Шаблон \xFFE9"},  // widened byte by byte
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.code);
    EXPECT_EQ(std::u16string(valueSourceText(r.code, r.name).text), r.text);
  }
  const std::string longName(80, 'n');
  EXPECT_EQ(std::u16string(valueSourceText(valueFromTemplate, longName.c_str()).text),
            u"Шаблон " + std::u16string(63, u'n'));
}

}  // namespace
