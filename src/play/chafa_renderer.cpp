#include "play/chafa_renderer.h"

#include <chafa.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "platform/platform.h"

namespace kinetor::play {

// Each entry point is declared with the type of the header's own declaration,
// so a changed signature fails to compile instead of failing at run time.
struct ChafaRenderer::Library {
  decltype(&chafa_term_db_get_default) termDbGetDefault = nullptr;
  decltype(&chafa_term_db_detect) termDbDetect = nullptr;
  decltype(&chafa_term_db_get_fallback_info) termDbGetFallbackInfo = nullptr;
  decltype(&chafa_term_info_have_seq) termInfoHaveSeq = nullptr;
  decltype(&chafa_term_info_unref) termInfoUnref = nullptr;
  decltype(&chafa_symbol_map_new) symbolMapNew = nullptr;
  decltype(&chafa_symbol_map_add_by_tags) symbolMapAddByTags = nullptr;
  decltype(&chafa_symbol_map_remove_by_tags) symbolMapRemoveByTags = nullptr;
  decltype(&chafa_symbol_map_unref) symbolMapUnref = nullptr;
  decltype(&chafa_canvas_config_new) configNew = nullptr;
  decltype(&chafa_canvas_config_set_geometry) configSetGeometry = nullptr;
  decltype(&chafa_canvas_config_set_cell_geometry) configSetCellGeometry = nullptr;
  decltype(&chafa_canvas_config_set_canvas_mode) configSetCanvasMode = nullptr;
  decltype(&chafa_canvas_config_set_pixel_mode) configSetPixelMode = nullptr;
  decltype(&chafa_canvas_config_set_symbol_map) configSetSymbolMap = nullptr;
  decltype(&chafa_canvas_config_set_optimizations) configSetOptimizations = nullptr;
  decltype(&chafa_canvas_config_set_dither_mode) configSetDitherMode = nullptr;
  decltype(&chafa_canvas_config_unref) configUnref = nullptr;
  decltype(&chafa_canvas_new) canvasNew = nullptr;
  decltype(&chafa_canvas_draw_all_pixels) canvasDrawAllPixels = nullptr;
  decltype(&chafa_canvas_print) canvasPrint = nullptr;
  decltype(&chafa_canvas_get_char_at) canvasGetCharAt = nullptr;
  decltype(&chafa_canvas_get_raw_colors_at) canvasGetRawColorsAt = nullptr;
  decltype(&chafa_canvas_unref) canvasUnref = nullptr;
  decltype(&g_string_free) stringFree = nullptr;
  decltype(&chafa_set_n_threads) setThreads = nullptr;
  ChafaTermInfo* output = nullptr;  // every sequence chafa can write
};

namespace {

// The soname of Debian's libchafa0: the ABI the header describes.
constexpr const char* kLibraryName = "libchafa.so.0";

// Function is deduced from the field, so the looked-up address takes that field's signature
// unchecked: the name passed must be the very function the field was declared from. False means
// the library has no such symbol.
template <typename Function>
bool bind(platform::SharedLibrary& library, const char* name, Function*& entry) {
  entry = reinterpret_cast<Function*>(library.symbol(name));
  return entry != nullptr;
}

bool bindAll(platform::SharedLibrary& handle, ChafaRenderer::Library& l) {
  return bind(handle, "chafa_term_db_get_default", l.termDbGetDefault) &&
         bind(handle, "chafa_term_db_detect", l.termDbDetect) &&
         bind(handle, "chafa_term_db_get_fallback_info", l.termDbGetFallbackInfo) &&
         bind(handle, "chafa_term_info_have_seq", l.termInfoHaveSeq) &&
         bind(handle, "chafa_term_info_unref", l.termInfoUnref) &&
         bind(handle, "chafa_symbol_map_new", l.symbolMapNew) &&
         bind(handle, "chafa_symbol_map_add_by_tags", l.symbolMapAddByTags) &&
         bind(handle, "chafa_symbol_map_remove_by_tags", l.symbolMapRemoveByTags) &&
         bind(handle, "chafa_symbol_map_unref", l.symbolMapUnref) &&
         bind(handle, "chafa_canvas_config_new", l.configNew) &&
         bind(handle, "chafa_canvas_config_set_geometry", l.configSetGeometry) &&
         bind(handle, "chafa_canvas_config_set_cell_geometry", l.configSetCellGeometry) &&
         bind(handle, "chafa_canvas_config_set_canvas_mode", l.configSetCanvasMode) &&
         bind(handle, "chafa_canvas_config_set_pixel_mode", l.configSetPixelMode) &&
         bind(handle, "chafa_canvas_config_set_symbol_map", l.configSetSymbolMap) &&
         bind(handle, "chafa_canvas_config_set_optimizations", l.configSetOptimizations) &&
         bind(handle, "chafa_canvas_config_set_dither_mode", l.configSetDitherMode) &&
         bind(handle, "chafa_canvas_config_unref", l.configUnref) &&
         bind(handle, "chafa_canvas_new", l.canvasNew) &&
         bind(handle, "chafa_canvas_draw_all_pixels", l.canvasDrawAllPixels) &&
         bind(handle, "chafa_canvas_print", l.canvasPrint) &&
         bind(handle, "chafa_canvas_get_char_at", l.canvasGetCharAt) &&
         bind(handle, "chafa_canvas_get_raw_colors_at", l.canvasGetRawColorsAt) &&
         bind(handle, "chafa_canvas_unref", l.canvasUnref) &&
         bind(handle, "chafa_set_n_threads", l.setThreads) &&
         // glib comes with chafa; the handle's lookup reaches its dependencies.
         bind(handle, "g_string_free", l.stringFree);
}

// Raw cell colours are later read back in this same mode, so the choice here also fixes what the
// numbers in a SymbolCell mean.
ChafaCanvasMode canvasMode(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::TrueColour: return CHAFA_CANVAS_MODE_TRUECOLOR;
    // The 16 lowest of 256 are the user's themed colours: chafa leaves them.
    case ColourDepth::Colours256: return CHAFA_CANVAS_MODE_INDEXED_240;
    case ColourDepth::Colours16: return CHAFA_CANVAS_MODE_INDEXED_16;
  }
  // Reached only by a value that none of the cases names.
  return CHAFA_CANVAS_MODE_TRUECOLOR;
}

// render() tests PixelMode::Symbols again to choose its kind of result, so that value has to keep
// mapping to chafa's symbols.
ChafaPixelMode pixelMode(PixelMode mode) {
  switch (mode) {
    case PixelMode::Symbols: return CHAFA_PIXEL_MODE_SYMBOLS;
    case PixelMode::Sixel: return CHAFA_PIXEL_MODE_SIXELS;
    case PixelMode::Kitty: return CHAFA_PIXEL_MODE_KITTY;
  }
  return CHAFA_PIXEL_MODE_SYMBOLS;
}

// The pixel size chafa draws at. Sixel pictures are the terminal's pixels.
// Kitty scales the picture to its cells itself, so it is sent at about the
// image's own size (in the cells' shape) instead of a megabyte a frame.
CellSize drawingCell(const RgbImage& image, const PictureFormat& format) {
  // The test on columns also protects the division below from zero.
  if (format.graphics.pixels != PixelMode::Kitty || format.columns <= 0) return format.cell;
  // Pixels per cell are rounded up so the picture is not sent narrower than the image, and capped
  // at the real cell. A 320 pixel image over 80 columns of 10x20 cells gives (320 + 79) / 80 = 4
  // wide and 4 * 20 / 10 = 8 high; over 20 columns it would give 16, which is cut to 10.
  const int width = std::clamp((image.width + format.columns - 1) / format.columns, 1, format.cell.width);
  const int height = std::max(1, width * format.cell.height / format.cell.width);
  return CellSize{width, height};
}

// glib ends the process when an allocation fails (g_malloc): the room chafa
// will want is asked for first, so that a shortage is a failure the player
// reports. A canvas holds a few buffers of its pixels; the rest is slack.
bool roomToRender(const RgbImage& image, const PictureFormat& format, const CellSize& cell) {
  constexpr std::size_t kCanvasBuffers = 8;
  constexpr std::size_t kSlack = 2 * 1024 * 1024;
  const std::size_t canvasPixels = static_cast<std::size_t>(format.columns) * static_cast<std::size_t>(cell.width) *
                                   static_cast<std::size_t>(format.rows) * static_cast<std::size_t>(cell.height);
  const std::size_t bytes = kCanvasBuffers * 4 * canvasPixels + 4 * image.pixels.size() + kSlack;
  void* room = std::malloc(bytes);
  std::free(room);
  return room != nullptr;
}

}  // namespace

std::unique_ptr<ChafaRenderer> ChafaRenderer::load(std::string& error) {
  std::string why;
  const std::unique_ptr<platform::SharedLibrary> handle = platform::loadSharedLibrary(kLibraryName, why);
  if (!handle) {
    error = "cannot load the chafa library (" + why + "); on Debian it comes with the package libchafa0";
    return nullptr;
  }
  auto library = std::make_unique<Library>();
  if (!bindAll(*handle, *library)) {
    error = std::string("the chafa library ") + kLibraryName + " lacks a function KINETOR needs";
    return nullptr;
  }
  // A picture a frame is small work; chafa's pool of threads waits for ever
  // for a thread it could not start (short of memory under ulimit -v).
  library->setThreads(1);
  library->output = library->termDbGetFallbackInfo(library->termDbGetDefault());
  return std::make_unique<ChafaRenderer>(std::move(library));
}

// The table must not be null and should be fully bound: the destructor and render() dereference it
// without a test.
ChafaRenderer::ChafaRenderer(std::unique_ptr<Library> library) : library_(std::move(library)) {}

// The body runs before library_ is destroyed, so the unref pointer can still be read from the
// table here.
ChafaRenderer::~ChafaRenderer() {
  if (library_->output != nullptr) library_->termInfoUnref(library_->output);
}

// Support is judged by whether the detected description holds the sequence that starts each
// feature. The description belongs to this call and is released before returning; the traits are
// plain copies that outlive it.
TerminalTraits ChafaRenderer::databaseTraits(char** environment) const {
  ChafaTermInfo* info = library_->termDbDetect(library_->termDbGetDefault(), environment);
  TerminalTraits traits;
  // Without a description the default traits are returned, and there is nothing to release.
  if (info == nullptr) return traits;
  traits.sixel = library_->termInfoHaveSeq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  traits.kitty = library_->termInfoHaveSeq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  traits.trueColour = library_->termInfoHaveSeq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_DIRECT);
  traits.colours256 = library_->termInfoHaveSeq(info, CHAFA_TERM_SEQ_SET_COLOR_FGBG_256);
  library_->termInfoUnref(info);
  return traits;
}

Picture ChafaRenderer::render(const RgbImage& image, const PictureFormat& format) {
  if (image.width <= 0 || image.height <= 0 || format.columns <= 0 || format.rows <= 0) return Picture{};
  const Library& l = *library_;
  const CellSize cell = drawingCell(image, format);
  if (!roomToRender(image, format, cell)) throw std::bad_alloc();

  // Each object is given back to chafa however this ends.
  const std::unique_ptr<ChafaSymbolMap, decltype(l.symbolMapUnref)> symbols(l.symbolMapNew(),
                                                                            l.symbolMapUnref);
  // Blocks and blanks draw pixel art; wide symbols would break the grid.
  l.symbolMapAddByTags(symbols.get(),
                       static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
  l.symbolMapRemoveByTags(symbols.get(), CHAFA_SYMBOL_TAG_WIDE);

  const std::unique_ptr<ChafaCanvasConfig, decltype(l.configUnref)> config(l.configNew(), l.configUnref);
  l.configSetGeometry(config.get(), format.columns, format.rows);
  l.configSetCellGeometry(config.get(), cell.width, cell.height);
  l.configSetCanvasMode(config.get(), canvasMode(format.graphics.colours));
  l.configSetPixelMode(config.get(), pixelMode(format.graphics.pixels));
  l.configSetSymbolMap(config.get(), symbols.get());
  l.configSetOptimizations(config.get(), CHAFA_OPTIMIZATION_ALL);
  // Pixel art has flat colours: dithering would only add noise.
  l.configSetDitherMode(config.get(), CHAFA_DITHER_MODE_NONE);

  const std::unique_ptr<ChafaCanvas, decltype(l.canvasUnref)> canvas(l.canvasNew(config.get()),
                                                                     l.canvasUnref);
  l.canvasDrawAllPixels(canvas.get(), CHAFA_PIXEL_RGB8, image.pixels.data(), image.width,
                        image.height, image.width * 3);
  Picture picture;
  if (format.graphics.pixels == PixelMode::Symbols) {
    // Kept as cells: the player sends only those that change.
    SymbolPicture& symbols = picture.symbols;
    symbols.columns = format.columns;
    symbols.rows = format.rows;
    symbols.cells.reserve(static_cast<std::size_t>(format.columns * format.rows));
    for (int y = 0; y < format.rows; ++y) {
      for (int x = 0; x < format.columns; ++x) {
        SymbolCell cell;
        cell.symbol = l.canvasGetCharAt(canvas.get(), x, y);
        l.canvasGetRawColorsAt(canvas.get(), x, y, &cell.foreground, &cell.background);
        symbols.cells.push_back(cell);
      }
    }
    return picture;
  }
  GString* printed = l.canvasPrint(canvas.get(), l.output);
  picture.image.assign(printed->str, printed->len);
  l.stringFree(printed, TRUE);
  return picture;
}

std::unique_ptr<PlayRenderer> loadPlayRenderer(std::string& error) { return ChafaRenderer::load(error); }

}  // namespace kinetor::play
