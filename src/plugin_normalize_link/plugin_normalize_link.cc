#include "plugin_normalize_link/plugin_normalize_link.h"

#include <algorithm>
#include <array>
#include <optional>

#include "external_links/external_links.h"
#include "memory/spare_vector.h"
#include "unicode/unicode.h"

namespace tavelle {

namespace {

constexpr std::array<std::string_view, 6> LINK_KEEP_PREFIXES = {"http://", "https://", "mailto:", "tel:",
                                                                "javascript:", "#"};
constexpr std::array<std::string_view, 2> kMarkdownExtensions = {".md", ".mdx"};
constexpr std::array<std::string_view, 6> kImageExtensions = {".png", ".jpg", ".jpeg", ".gif", ".svg", ".webp"};

bool has_keep_prefix(std::string_view url) {
  // (the fragments of the page's own headings are the most common links)
  if (url.starts_with('#')) return true;
  for (std::string_view prefix : LINK_KEEP_PREFIXES)
    if (url.starts_with(prefix)) return true;
  return false;
}

template <std::size_t N>
bool is_one_of(std::string_view value, const std::array<std::string_view, N>& list) {
  for (std::string_view item : list)
    if (value == item) return true;
  return false;
}

// The components of a path: a leading "/" is one component; empty pieces
// (repeated or trailing slashes) and "." pieces other than a leading one
// are not components.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  // at most one component per slash and one after the last
  out.reserve(static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1);
  std::size_t i = 0;
  if (path.starts_with('/')) {
    out.push_back("/");
    i = 1;
  }
  while (i <= path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view piece = path.substr(i, end - i);
    if (!piece.empty() && !(piece == "." && !out.empty())) out.push_back(piece);
    i = end + 1;
  }
  return out;
}

// The components of `filepath` below `root`, or nothing when the page does
// not lie under the root directory.
std::optional<std::vector<std::string_view>> relative_components(std::string_view root, std::string_view filepath) {
  const std::vector<std::string_view> base = components(root);
  std::vector<std::string_view> path = components(filepath);
  if (path.size() < base.size()) return std::nullopt;
  for (std::size_t i = 0; i < base.size(); ++i)
    if (path[i] != base[i]) return std::nullopt;
  path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(base.size()));
  return path;
}

// Removes each "./" that is a whole path step (at the start, or right after
// a "/") from the path part of a link. A "./" inside "../" or at the end of
// a name such as "v1./" is part of that step or name and stays.
void remove_current_directory_steps(std::string& link) {
  const std::size_t hash = link.rfind('#');
  const std::size_t path_end = hash == std::string::npos ? link.size() : hash;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < link.size(); ++i) {
    if (i + 1 < path_end && link[i] == '.' && link[i + 1] == '/' && (i == 0 || link[i - 1] == '/')) {
      ++i;
      continue;
    }
    link[kept++] = link[i];
  }
  link.resize(kept);
}

// The directories of the page below the root joined into a prefix for a
// link: "a/b/" for the page "a/b/page.md", "/a/" when they start at "/", and
// empty for a page right in the root.
std::string directory_prefix(const std::vector<std::string_view>& relative, std::size_t directories) {
  std::string joined;
  for (std::size_t i = 0; i < directories; ++i) {
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += relative[i];
  }
  if (!joined.empty() && joined.back() != '/') joined += '/';
  return joined;
}

// normalizeLink with the page's components below the root worked out once,
// or null for a page outside the root.
std::string normalize_link(std::string_view url, std::string_view root,
                           const std::vector<std::string_view>* relative, std::optional<std::string>& warning) {
  if (has_keep_prefix(url)) return std::string(url);

  std::size_t hash_index = url.rfind('#');
  const bool has_fragment = hash_index != std::string_view::npos;
  if (!has_fragment) hash_index = url.size();
  std::string extension;
  const std::size_t dot = hash_index == 0 ? std::string_view::npos : url.rfind('.', hash_index - 1);
  // Only ASCII letters lower-case to the ones of the known extensions, so a
  // longer "extension" can never be one of them.
  constexpr std::size_t kLongestExtension = 5;
  if (dot != std::string_view::npos && hash_index - dot <= kLongestExtension)
    extension = unicode::to_lower(url.substr(dot, hash_index - dot));
  const bool is_markdown = is_one_of(extension, kMarkdownExtensions);
  const bool is_image = is_one_of(extension, kImageExtensions);

  std::string work;
  if (relative != nullptr) {
    // Room for the page's directories in front, and a slash.
    std::size_t room = url.size() + 2;
    for (std::string_view part : *relative) room += part.size() + 1;
    work.reserve(room);
  }
  work = url;
  if (relative != nullptr) {
    if (!work.empty() && work.starts_with('.')) {
      if (is_image) return work;
      // The page's own directory; a page that is the root itself resolves
      // from the root.
      std::size_t directories = relative->empty() ? 0 : relative->size() - 1;
      if (work.starts_with("./")) remove_current_directory_steps(work);
      std::size_t climbed = 0;
      while (std::string_view(work).substr(climbed).starts_with("../")) {
        climbed += 3;
        if (directories == 0) {
          warning = "The link is invalid: ";
          *warning += url;
          *warning += " because the target path is out of the root dir: ";
          *warning += root;
          break;
        }
        --directories;
      }
      work.erase(0, climbed);
      if (directories > 0) work.insert(0, directory_prefix(*relative, directories));
    }
    if (work.starts_with('/')) work.erase(0, 1);
    if (!work.starts_with('/')) work.insert(0, 1, '/');
    // Only the extension that ends the path, just before the fragment, is
    // removed: the same letters elsewhere in the path belong to names. The
    // link's own fragment is still the last "#"; without one, a "#" in a
    // directory name of the page's path is no fragment.
    if (is_markdown) {
      const std::size_t path_end = has_fragment ? work.rfind('#') : work.size();
      if (std::string_view(work).substr(0, path_end).ends_with(extension))
        work.erase(path_end - extension.size(), extension.size());
    }
  }
  std::replace(work.begin(), work.end(), '\\', '/');
  return work;
}

// A JavaScript string literal in double quotes that reads back as exactly
// `text`: quotes, backslashes, line terminators and control characters are
// escaped, so that no path can end the literal or the statement.
std::string javascript_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unicode::Decoded d = unicode::decode(text, i);
    const char32_t c = d.code_point;
    switch (c) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\n': out += "\\n"; break;
      case U'\r': out += "\\r"; break;
      case U'\t': out += "\\t"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
          out += "\\u";
          for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
        } else {
          out.append(text.substr(i, d.length));
        }
    }
    i += d.length;
  }
  out += '"';
  return out;
}

class LinkNormalizer {
 public:
  LinkNormalizer(memory::Arena& arena, std::string_view root, std::string_view filepath, PageReferences* references,
                 bool mark_external, const LocationIndex* location)
      : arena_(arena),
        root_(root),
        relative_(relative_components(root, filepath)),
        references_(references),
        mark_external_(mark_external),
        location_(location) {}

  // Pre-order, with an explicit stack. Without external links to mark, the
  // subtrees that are not normalized are not walked at all; with them, they
  // are walked for that alone.
  void walk(hast::Node& tree) {
    struct Pending {
      hast::Node* node;
      bool normalize;
    };
    std::vector<Pending> pending = memory::take_spare<Pending>();  // the last page's, on this thread
    memory::KeepSpare<Pending> keep(pending);
    pending.reserve(64);
    pending.push_back({&tree, true});
    while (!pending.empty()) {
      const Pending next = pending.back();
      pending.pop_back();
      hast::Node& node = *next.node;
      bool normalize = false;
      if (node.kind == hast::Kind::Element && node.tag_name == "a") {
        // The link is marked by its address as written, before it is
        // rewritten; both look at the one `href`.
        hast::PropertyValue* href = node.property("href");
        if (mark_external_) href = mark_external_link(arena_, node, href);
        if (next.normalize) {
          if (references_ != nullptr) record_id(node);
          visit_link(node, href);
          normalize = true;
        }
      } else {
        normalize = next.normalize && visit(node);
      }
      if (!normalize && !mark_external_) continue;
      if (!node.has_children_list()) continue;
      const hast::List<hast::Node*>& children = node.children;
      // Leaves (texts, comments, code) hold neither links nor ids.
      for (std::size_t i = children.size(); i > 0; --i)
        if (children[i - 1]->has_children_list()) pending.push_back({children[i - 1], normalize});
    }
  }

  std::vector<std::string> links;
  std::vector<std::string> imports;
  std::vector<Diagnostic> warnings;

 private:
  // Rewrites one node; says whether its children are walked.
  bool visit(hast::Node& node) {
    if (references_ != nullptr) record_id(node);
    switch (node.kind) {
      case hast::Kind::Root: return true;
      case hast::Kind::Element:
        if (node.tag_name == "a") {
          visit_link(node, node.property("href"));
          return true;
        }
        if (node.tag_name == "img") return visit_image(node);
        return true;
      case hast::Kind::MdxJsxElement:
        if (node.mdx->name == "img") visit_jsx_image(node);
        return false;
      default: return false;
    }
  }

  // The route of one target; a warning about it is placed at `node`.
  std::string normalize(std::string_view url, const hast::Node& node) {
    std::optional<std::string> warning;
    std::string route = normalize_link(url, root_, relative_ ? &*relative_ : nullptr, warning);
    if (warning) {
      Diagnostic diagnostic;
      diagnostic.severity = Severity::warning;
      diagnostic.source = DiagnosticSource::link;
      diagnostic.reason = std::move(*warning);
      diagnostic.start = start_of(node);
      if (diagnostic.start) diagnostic.end = location_->point(node.span.end);
      warnings.push_back(std::move(diagnostic));
    }
    return route;
  }

  void visit_link(hast::Node& a, hast::PropertyValue* href) {
    if (href == nullptr || href->kind != hast::PropertyValue::Kind::String) return;
    if (references_ != nullptr) references_->links.push_back({std::string(href->string), start_of(a)});
    std::string route = normalize(href->string, a);
    if (route != href->string) href->string = arena_.copy(route);
    // Pages with links mostly have a few dozen: room for some at once
    // spares the vector's first doublings.
    if (links.empty()) links.reserve(16);
    links.push_back(std::move(route));
  }

  bool visit_image(hast::Node& img) {
    const hast::PropertyValue* src = img.property("src");
    if (src == nullptr || src->kind != hast::PropertyValue::Kind::String) return true;
    if (is_kept_image(src->string)) return false;

    hast::JsxAttribute src_attribute;
    src_attribute.name = "src";
    src_attribute.value_kind = hast::JsxAttribute::ValueKind::Expression;
    src_attribute.value = arena_.copy(add_import(src->string, img));
    hast::JsxAttribute alt_attribute;
    alt_attribute.name = "alt";
    if (const hast::PropertyValue* alt = img.property("alt")) {
      alt_attribute.value_kind = hast::JsxAttribute::ValueKind::String;
      if (alt->kind == hast::PropertyValue::Kind::String) alt_attribute.value = alt->string;
    }
    const hast::JsxAttribute attributes[] = {src_attribute, alt_attribute};
    img = *hast::make_mdx_jsx_element(arena_, "img", attributes, img.children, img.span);
    return false;
  }

  void visit_jsx_image(hast::Node& img) {
    for (hast::JsxAttribute& attribute : img.mdx->attributes) {
      if (attribute.kind != hast::JsxAttribute::Kind::Attribute || attribute.name != "src") continue;
      if (attribute.value_kind == hast::JsxAttribute::ValueKind::String && !is_kept_image(attribute.value)) {
        attribute.value = arena_.copy(add_import(attribute.value, img));
        attribute.value_kind = hast::JsxAttribute::ValueKind::Expression;
        attribute.offset_map = {};
      }
      return;
    }
  }

  static bool is_kept_image(std::string_view src) { return has_keep_prefix(src) || src.starts_with('/'); }

  // Records the import of one image and returns its local name.
  std::string add_import(std::string_view src, const hast::Node& img) {
    if (references_ != nullptr) references_->images.push_back({std::string(src), start_of(img)});
    const std::string module_path = src.starts_with('.') ? normalize(src, img) : std::string(src);
    std::string local_name = "image_";
    local_name += std::to_string(imports.size());
    std::string statement = "import ";
    statement += local_name;
    statement += " from ";
    statement += javascript_string(module_path);
    statement += ";";
    imports.push_back(std::move(statement));
    return local_name;
  }

  // Where a node starts in the page; none for nodes the page does not hold.
  std::optional<hast::Point> start_of(const hast::Node& node) const {
    if (!node.span || location_ == nullptr) return std::nullopt;
    return location_->point(node.span.start);
  }

  void record_id(const hast::Node& node) {
    if (node.kind == hast::Kind::Element) {
      const hast::PropertyValue* id = node.property("id");
      if (id != nullptr && id->kind == hast::PropertyValue::Kind::String)
        references_->ids.push_back(std::string(id->string));
    } else if (node.kind == hast::Kind::MdxJsxElement) {
      for (const hast::JsxAttribute& attribute : node.mdx->attributes) {
        if (attribute.kind == hast::JsxAttribute::Kind::Attribute && attribute.name == "id") {
          if (attribute.value_kind == hast::JsxAttribute::ValueKind::String)
            references_->ids.push_back(std::string(attribute.value));
          break;
        }
      }
    }
  }

  memory::Arena& arena_;
  std::string_view root_;
  // The page's path below the root, or none for a page outside it.
  std::optional<std::vector<std::string_view>> relative_;
  PageReferences* references_;
  bool mark_external_;
  const LocationIndex* location_;
};

}  // namespace

std::string normalizeLink(std::string_view url, std::string_view root, std::string_view filepath,
                          std::optional<std::string>& warning) {
  const auto relative = relative_components(root, filepath);
  return normalize_link(url, root, relative ? &*relative : nullptr, warning);
}

NormalizedLinks normalizeLinks(hast::Tree& tree, std::string_view root, std::string_view filepath,
                               PageReferences* references, bool mark_external, const LocationIndex* location) {
  if (tree.root == nullptr) return {};
  memory::Arena& arena = tree.arena;
  LinkNormalizer normalizer(arena, root, filepath, references, mark_external, location);
  normalizer.walk(*tree.root);
  if (tree.root->kind == hast::Kind::Root && !normalizer.imports.empty()) {
    // Each import goes to the front in turn, so the last one ends up first.
    // The new list is built in one go: inserting one by one would move the
    // whole page once per image.
    hast::List<hast::Node*>& old_children = tree.root->children;
    hast::List<hast::Node*> children;
    children.reserve(arena, normalizer.imports.size() + old_children.size());
    for (auto it = normalizer.imports.rbegin(); it != normalizer.imports.rend(); ++it)
      children.push_back(arena, hast::make_mdxjs_esm(arena, arena.copy(*it)));
    for (hast::Node* child : old_children) children.push_back(arena, child);
    old_children = children;
  }
  return {std::move(normalizer.links), std::move(normalizer.warnings)};
}

}  // namespace tavelle
