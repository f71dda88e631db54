#include "shell/page_scripts.h"

namespace korvid::shell {
namespace {

// The bridge's internal object. It captures the platform channel at document creation, before any
// script of the page runs, so a page that later replaces window.webkit or window.chrome cannot
// redirect the shell's own requests.
constexpr std::string_view bridge_internals = R"js((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__KORVID_INTERNALS__')) return;
  var webkitChannel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.korvid;
  var webviewChannel = window.chrome && window.chrome.webview;
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var nextId = 1;
  var pending = new Map();

  function settle(reply) {
    var entry = pending.get(reply.id);
    if (!entry) return;
    pending.delete(reply.id);
    if (Object.prototype.hasOwnProperty.call(reply, 'error')) entry.reject(reply.error);
    else entry.resolve(reply.result);
  }

  if (webviewChannel) {
    webviewChannel.addEventListener('message', function (event) {
      var reply = event.data;
      if (reply && typeof reply === 'object' && typeof reply.id === 'number') settle(reply);
    });
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      var message = stringify({ id: id, cmd: String(cmd), payload: args === undefined ? {} : args });
      pending.set(id, { resolve: resolve, reject: reject });
      if (webkitChannel) {
        webkitChannel.postMessage(message).then(function (text) {
          settle(parse(text));
        }, function (error) {
          pending.delete(id);
          reject(error && error.message !== undefined ? error.message : String(error));
        });
      } else if (webviewChannel) {
        webviewChannel.postMessage(message);
      } else {
        pending.delete(id);
        reject('Command ' + String(cmd) + ' not found');
      }
    });
  }

  Object.defineProperty(window, '__KORVID_INTERNALS__', {
    value: Object.freeze({ invoke: invoke }),
    enumerable: false, configurable: false, writable: false
  });
})();
)js";

// The link-click interception. Clicks that would open a new window on a web, mail or telephone
// address are handed to the desktop through the popup rule (window.open, captured before the page can
// replace it): the shell's popup hook hands those schemes off and denies the window, so the page is
// granted nothing it could not already do with window.open.
constexpr std::string_view link_click_interception = R"js((function () {
  'use strict';
  var open = window.open.bind(window);
  var handedOff = { 'http:': true, 'https:': true, 'mailto:': true, 'tel:': true };

  function nearestAnchor(event) {
    var path = event.composedPath();
    for (var i = 0; i < path.length; i++) {
      var node = path[i];
      if (node instanceof HTMLAnchorElement || node instanceof SVGAElement) return node;
    }
    return null;
  }

  function addressOf(anchor) {
    if (anchor instanceof SVGAElement) return anchor.href && anchor.href.animVal;
    return anchor.href;
  }

  function targetOf(anchor) {
    if (anchor.hasAttribute('target')) return anchor.getAttribute('target');
    var base = document.querySelector('base');
    return base ? base.target : '';
  }

  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var anchor = nearestAnchor(event);
    if (!anchor) return;
    var address = addressOf(anchor);
    if (!address) return;
    if (!(targetOf(anchor) === '_blank' || event.ctrlKey || event.shiftKey)) return;
    var url;
    try {
      url = new URL(address, document.baseURI);
    } catch (e) {
      return;
    }
    if (!handedOff[url.protocol]) return;
    event.preventDefault();
    open(url.href, '_blank', 'noopener');
  });
})();
)js";

// The global API object: the shell's families, then the opener's functions. Every function sends a
// request through the bridge and is refused there.
constexpr std::string_view global_api = R"js((function () {
  'use strict';
  var internals = window.__KORVID_INTERNALS__;
  if (!internals || Object.prototype.hasOwnProperty.call(window, '__KORVID__')) return;
  var invoke = internals.invoke;

  function family(name, operations) {
    var api = {};
    operations.forEach(function (operation) {
      var method = operation.replace(/_([a-z])/g, function (_, c) { return c.toUpperCase(); });
      api[method] = function (args) { return invoke('plugin:' + name + '|' + operation, args); };
    });
    return api;
  }

  var api = {
    app: family('app', ['version', 'name', 'tauri_version', 'app_show', 'app_hide']),
    core: { invoke: function (cmd, args) { return invoke(cmd, args); } },
    dpi: {},
    event: family('event', ['listen', 'unlisten', 'emit', 'emit_to']),
    image: family('image', ['new', 'from_bytes', 'from_path', 'rgba', 'size']),
    menu: family('menu', ['new', 'append', 'popup', 'set_as_app_menu']),
    mocks: {},
    path: family('path', ['resolve_directory', 'resolve', 'normalize', 'join', 'dirname', 'basename']),
    tray: family('tray', ['new', 'set_icon', 'set_tooltip']),
    webview: family('webview', ['create_webview', 'webview_close', 'set_webview_size', 'print']),
    webviewWindow: {},
    window: family('window', ['close', 'set_title', 'minimize', 'maximize', 'set_size', 'create'])
  };
  api.opener = {
    openUrl: function (url, openWith) {
      return invoke('plugin:opener|open_url', { url: url, with: openWith });
    },
    openPath: function (path, openWith) {
      return invoke('plugin:opener|open_path', { path: path, with: openWith });
    },
    revealItemInDir: function (path) {
      return invoke('plugin:opener|reveal_item_in_dir', { path: path });
    }
  };
  Object.defineProperty(window, '__KORVID__', {
    value: api, enumerable: false, configurable: false, writable: false
  });
})();
)js";

} // namespace

const std::array<std::string_view, 3>& page_scripts() noexcept {
    static constexpr std::array<std::string_view, 3> scripts{bridge_internals, link_click_interception,
                                                             global_api};
    return scripts;
}

} // namespace korvid::shell
