// Names between the host (UTF-8) and DOS (bytes of the machine's code
// page), as a DOS drive showed long names in its page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvent::platform {

// The host name in the page, when it is whole UTF-8 and the page holds every
// character of it (printable ones: 0x20-0x7E and the page's upper half).
std::optional<std::string> page_form_of_host_name(std::string_view host_name);
// The characters of the host name that the page holds, in the page; the
// others (and broken UTF-8) left out.
std::string held_page_bytes(std::string_view host_name);
// Upper-cased by the page's own letter case.
char upper_in_page(char byte);
std::string upper_in_page(std::string_view text);
// A name given on the DOS side as UTF-8 of the page's characters.
std::string host_form_of_page_text(std::string_view text);

}  // namespace kalvent::platform
