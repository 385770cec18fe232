#pragma once

// Test-only: renders an mdast tree as the CommonMark reference HTML, so that
// the parser can be checked against the published examples. Only the
// CommonMark node kinds are handled.

#include <string>
#include <unordered_map>
#include <vector>

#include "markdown/mdast.h"

namespace tavelle::testing {

class ReferenceHtml {
 public:
  std::string render(const mdast::Node* root) {
    collect_definitions(root);
    out_.clear();
    // explicit stack of (node, entering) so deep trees are fine
    struct Item {
      const mdast::Node* node;
      bool entering;
      bool tight;
    };
    std::vector<Item> stack{{root, true, false}};
    while (!stack.empty()) {
      Item item = stack.back();
      stack.pop_back();
      const mdast::Node* n = item.node;
      if (item.entering) {
        bool tight = item.tight;
        bool children_tight = tight;
        if (n->type == mdast::NodeType::List) children_tight = !list_loose(n);
        if (n->type == mdast::NodeType::Blockquote || n->type == mdast::NodeType::Root) children_tight = false;
        if (!open(n, tight)) continue;
        stack.push_back({n, false, tight});
        std::vector<const mdast::Node*> kids;
        for (const mdast::Node* c = n->first_child; c != nullptr; c = c->next) kids.push_back(c);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, true, children_tight});
      } else {
        close(n, item.tight);
      }
    }
    return out_;
  }

 private:
  std::string out_;
  std::unordered_map<std::string, const mdast::Node*> definitions_;

  void collect_definitions(const mdast::Node* root) {
    definitions_.clear();
    std::vector<const mdast::Node*> stack{root};
    std::vector<const mdast::Node*> found;
    while (!stack.empty()) {
      const mdast::Node* n = stack.back();
      stack.pop_back();
      if (n->type == mdast::NodeType::Definition) found.push_back(n);
      std::vector<const mdast::Node*> kids;
      for (const mdast::Node* c = n->first_child; c != nullptr; c = c->next) kids.push_back(c);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    for (const mdast::Node* d : found) definitions_.emplace(std::string(d->identifier()), d);
  }

  static bool item_loose(const mdast::Node* item) { return item->spread; }
  static bool list_loose(const mdast::Node* list) {
    if (list->spread) return true;
    for (const mdast::Node* c = list->first_child; c != nullptr; c = c->next) {
      if (item_loose(c)) return true;
    }
    return false;
  }

  void cr() {
    if (!out_.empty() && out_.back() != '\n') out_.push_back('\n');
  }

  void escape(std::string_view text) {
    for (char ch : text) {
      switch (ch) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        case '"': out_ += "&quot;"; break;
        default: out_.push_back(ch);
      }
    }
  }

  void escape_href(std::string_view url) {
    static const char* hex = "0123456789ABCDEF";
    auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    for (std::size_t i = 0; i < url.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(url[i]);
      if (c == '%' && i + 2 < url.size() + 0 && is_hex(url[i + 1]) && i + 2 < url.size() && is_hex(url[i + 2])) {
        out_.push_back('%');
        continue;
      }
      bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  std::string_view(";/?:@=+$,-_.!~*'()#").find(static_cast<char>(c)) != std::string_view::npos;
      if (c == '&') {
        out_ += "&amp;";
      } else if (safe) {
        out_.push_back(static_cast<char>(c));
      } else {
        out_.push_back('%');
        out_.push_back(hex[c >> 4]);
        out_.push_back(hex[c & 15]);
      }
    }
  }

  static void plain(const mdast::Node* n, std::string& out) {
    std::vector<const mdast::Node*> stack{n};
    while (!stack.empty()) {
      const mdast::Node* x = stack.back();
      stack.pop_back();
      if (x->type == mdast::NodeType::Text || x->type == mdast::NodeType::InlineCode) out += x->value;
      std::vector<const mdast::Node*> kids;
      for (const mdast::Node* c = x->first_child; c != nullptr; c = c->next) kids.push_back(c);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
  }

  void link_open(std::string_view url, const std::optional<std::string_view>& title) {
    out_ += "<a href=\"";
    escape_href(url);
    out_ += "\"";
    if (title) {
      out_ += " title=\"";
      escape(*title);
      out_ += "\"";
    }
    out_ += ">";
  }

  void image(std::string_view url, const std::optional<std::string_view>& title, std::string_view alt) {
    out_ += "<img src=\"";
    escape_href(url);
    out_ += "\" alt=\"";
    escape(alt);
    out_ += "\"";
    if (title) {
      out_ += " title=\"";
      escape(*title);
      out_ += "\"";
    }
    out_ += " />";
  }

  const mdast::Node* definition(const mdast::Node* n) const {
    auto it = definitions_.find(std::string(n->identifier()));
    return it == definitions_.end() ? nullptr : it->second;
  }

  // Returns whether children should be visited.
  bool open(const mdast::Node* n, bool tight) {
    using T = mdast::NodeType;
    switch (n->type) {
      case T::Root: return true;
      case T::Paragraph:
        if (!tight) {
          cr();
          out_ += "<p>";
        }
        return true;
      case T::Heading:
        cr();
        out_ += "<h" + std::to_string(n->depth) + ">";
        return true;
      case T::ThematicBreak:
        cr();
        out_ += "<hr />";
        cr();
        return false;
      case T::Blockquote:
        cr();
        out_ += "<blockquote>";
        cr();
        return true;
      case T::List:
        cr();
        if (n->ordered) {
          out_ += (n->start() && *n->start() != 1) ? "<ol start=\"" + std::to_string(*n->start()) + "\">" : "<ol>";
        } else {
          out_ += "<ul>";
        }
        cr();
        return true;
      case T::ListItem:
        cr();
        out_ += "<li>";
        return true;
      case T::Code:
        cr();
        out_ += "<pre><code";
        if (n->lang()) {
          out_ += " class=\"language-";
          escape(*n->lang());
          out_ += "\"";
        }
        out_ += ">";
        escape(n->value);
        if (!n->value.empty()) out_ += "\n";
        out_ += "</code></pre>";
        cr();
        return false;
      case T::Html:
        if (n->parent && (n->parent->type == T::Root || n->parent->type == T::Blockquote || n->parent->type == T::ListItem)) {
          cr();
          out_ += n->value;
          cr();
        } else {
          out_ += n->value;
        }
        return false;
      case T::Definition: return false;
      case T::Text: escape(n->value); return false;
      case T::Emphasis: out_ += "<em>"; return true;
      case T::Strong: out_ += "<strong>"; return true;
      case T::Delete: out_ += "<del>"; return true;
      case T::InlineCode:
        out_ += "<code>";
        for (char ch : n->value) {
          if (ch == '\n' || ch == '\r') {
            out_ += ' ';  // line endings in code are spaces
          } else {
            std::string one(1, ch);
            escape(one);
          }
        }
        out_ += "</code>";
        return false;
      case T::Break: out_ += "<br />\n"; return false;
      case T::Link: link_open(n->url(), n->title()); return true;
      case T::LinkReference: {
        const mdast::Node* d = definition(n);
        link_open(d ? d->url() : "", d ? d->title() : std::nullopt);
        return true;
      }
      case T::Image: image(n->url(), n->title(), n->alt()); return false;
      case T::ImageReference: {
        const mdast::Node* d = definition(n);
        image(d ? d->url() : "", d ? d->title() : std::nullopt, n->alt());
        return false;
      }
      default: return true;
    }
  }

  void close(const mdast::Node* n, bool tight) {
    using T = mdast::NodeType;
    switch (n->type) {
      case T::Paragraph:
        if (!tight) {
          out_ += "</p>";
          cr();
        } else if (n->next != nullptr) {
          cr();
        }
        break;
      case T::Heading:
        out_ += "</h" + std::to_string(n->depth) + ">";
        cr();
        break;
      case T::Blockquote:
        cr();
        out_ += "</blockquote>";
        cr();
        break;
      case T::List:
        cr();
        out_ += n->ordered ? "</ol>" : "</ul>";
        cr();
        break;
      case T::ListItem:
        out_ += "</li>";
        cr();
        break;
      case T::Emphasis: out_ += "</em>"; break;
      case T::Strong: out_ += "</strong>"; break;
      case T::Delete: out_ += "</del>"; break;
      case T::Link:
      case T::LinkReference: out_ += "</a>"; break;
      default: break;
    }
  }
};

}  // namespace tavelle::testing
