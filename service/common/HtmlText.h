#pragma once

#include <string>

// Text made safe for HTML element content and quoted attribute values.
std::string htmlEscaped(const std::string& text);
