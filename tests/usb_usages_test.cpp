// The page's key table (host/web/page/usb_usages.js) is the window's
// (USB_KEYS), key for key: a key the one front end numbers otherwise, or
// takes where the other does not, would reach the PC keyboard as another.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "host/input/usb_usages.h"

namespace {

std::map<std::string, int> page_table() {
  std::ifstream in(std::string(BOBBLEKIN_SOURCE_DIR) + "/host/web/page/usb_usages.js");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  const auto from = source.find("USAGE = Object.freeze({"), to = source.find("});", from);
  EXPECT_NE(from, std::string::npos) << "usb_usages.js no longer holds USAGE";
  std::map<std::string, int> table;
  if (from == std::string::npos || to == std::string::npos) return table;
  const std::string body = source.substr(from, to - from);
  const std::regex row(R"(\b([A-Za-z0-9]+): 0x([0-9A-Fa-f]+),)");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), row); it != std::sregex_iterator(); ++it) {
    EXPECT_FALSE(table.contains((*it)[1])) << (*it)[1] << " twice in usb_usages.js";
    table[(*it)[1]] = std::stoi((*it)[2], nullptr, 16);
  }
  return table;
}

TEST(UsbUsages, ThePagesTableIsTheWindowsKeyForKey) {
  std::map<std::string, int> window;
  for (const host::UsbKey& key : host::USB_KEYS) window[std::string(key.code)] = key.usage;
  EXPECT_EQ(page_table(), window);
}

}  // namespace
