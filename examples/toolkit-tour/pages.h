// The tour's screens, one per family; each returns when the user is done.
#pragma once

#include <filesystem>

#include "key_watch.h"
#include "tour.h"

namespace kalvent::tour {

void FormsPage(const KeyWatch& keys);
// `page_given`: the user chose the screen's code page; otherwise the
// table's own page, when it is one, becomes the screen's.
void TablePage(const KeyWatch& keys, const std::filesystem::path& table, bool page_given);
void NumbersPage(const KeyWatch& keys);
void CalendarPage(const KeyWatch& keys);
void ImagesPage(const KeyWatch& keys);
void BoxesPage();
void TextPage(const KeyWatch& keys);
// `map`: the sample shapefile in the scratch folder.
void DrawingPage(const Places& places, const std::filesystem::path& map);

}  // namespace kalvent::tour
