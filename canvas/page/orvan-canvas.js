// The canvas page: the library home, one canvas with its notes, folders, folder questions, previews and
// downloads. It reaches the app
// only through window.orvan (operations, one answer each) and window.orvanEvents (events), and the account
// backend only through the "fetch" operation.
(function () {
  "use strict";
  var config = window.orvanHostConfig || {};
  var state = {
    route: config.route || { view: "home", tab: "library" },
    session: config.session || { user: null },
    appearance: config.appearance || {},
    deviceId: config.deviceId || null,
    reader: config.reader || null,
    folders: [],
    progress: {},
    offers: [],
    canvas: null,
    question: null,
    draft: "",
    items: null,
    making: null,
    note: null
  };
  var app = document.getElementById("app");
  // The page is drawn anew with every change into `view`; the preview's frame lives in an area of its own
  // beside it, made again only when another preview is shown, since a frame taken out of the page loads again.
  var view = document.createElement("div");
  var previewArea = document.createElement("div");
  var previewShown = null;
  app.replaceChildren(view, previewArea);

  function op(name, args) {
    var message = Object.assign({ op: name }, args || {});
    return window.orvan.postMessage(message);
  }
  function tell(event, fields) {
    window.orvanEvents.postMessage(Object.assign({ event: event }, fields || {}));
  }
  function decode(body) {
    var bytes = atob(body || "");
    var array = new Uint8Array(bytes.length);
    for (var i = 0; i < bytes.length; i++) array[i] = bytes.charCodeAt(i);
    return new TextDecoder().decode(array);
  }
  function encode(text) {
    var bytes = new TextEncoder().encode(text), out = "";
    for (var i = 0; i < bytes.length; i++) out += String.fromCharCode(bytes[i]);
    return btoa(out);
  }
  function api(method, path, body) {
    var args = { method: method, path: path, headers: { Accept: "application/json" } };
    if (body !== undefined) {
      args.body = encode(JSON.stringify(body));
      args.headers["Content-Type"] = "application/json";
    }
    return op("fetch", args).then(function (reply) {
      var text = decode(reply.body);
      var value = null;
      try { value = text ? JSON.parse(text) : null; } catch (e) { value = null; }
      return { status: reply.status, value: value };
    });
  }
  function el(tag, attrs, children) {
    var node = document.createElement(tag);
    Object.keys(attrs || {}).forEach(function (key) {
      if (key === "onclick") node.addEventListener("click", attrs[key]);
      else if (key === "text") node.textContent = attrs[key];
      else node.setAttribute(key, attrs[key]);
    });
    (children || []).forEach(function (child) { if (child) node.appendChild(child); });
    return node;
  }
  function applyAppearance() {
    var root = document.documentElement;
    root.setAttribute("data-theme", state.appearance.theme === "dark" ? "dark" : "light");
    root.setAttribute("data-text-size", state.appearance.textSize || "default");
  }
  function show(note) { state.note = note; render(); }

  // What a person reads for a failure: the host's codes, folder work's codes passed through it, and the
  // service's own error codes and statuses. A code is never shown as it stands.
  var reasons = {
    HOST_UNAVAILABLE: "The app isn’t ready for this page. Close the canvas and open it again.",
    CONNECTION_FAILED: "Orvan couldn’t reach the service. Check the connection and try again.",
    RESPONSE_LIMIT: "The service sent more than this page can take.",
    REQUEST_SCOPE_DENIED: "This page isn’t allowed to ask for that.",
    URL_SCOPE_DENIED: "Only secure web addresses (https) open from here.",
    INVALID_REQUEST: "The page asked in a way the app doesn’t understand. Update Orvan and try again.",
    UNKNOWN_OPERATION: "The page asked in a way the app doesn’t understand. Update Orvan and try again.",
    PREVIEW_SIZE_LIMIT: "The preview is too large to show.",
    INVALID_SOURCE_SCOPE: "Folders can only be attached to a canvas saved in your account.",
    LOCAL_EXECUTION_UNAVAILABLE: "Folder work can’t run on this computer.",
    SOURCE_RELINK_REQUIRED: "This computer doesn’t hold that folder any more. Attach it again.",
    SOURCE_UNAVAILABLE: "That folder can’t be read.",
    FOLDER_ACCESS_DENIED: "Orvan isn’t allowed to read that folder.",
    FOLDER_REQUIRED: "Choose a folder, not a file.",
    LOCAL_SOURCE_LIMIT: "This computer holds as many folders as it can. Remove one, then try again.",
    SESSION_REQUIRED: "Sign in again, then try once more.",
    SESSION_CHANGED: "The account changed meanwhile. Try again.",
    ACCOUNT_CHANGED: "You signed in as someone else meanwhile. Try again.",
    DOWNLOAD_FAILED: "The service didn’t send the file.",
    SAVE_FAILED: "The file couldn’t be saved there. Choose another place.",
    PRICES_UNAVAILABLE: "The prices couldn’t be read. Try again later.",
    CONTEXT_UNAVAILABLE: "That item can’t be read any more.",
    CONTEXT_TOO_LARGE: "That file is too large to use here.",
    REQUEST_FAILED: "Something went wrong in the app. Try again.",
    not_authenticated: "Sign in again, then try once more.",
    not_found: "The service doesn’t have it any more.",
    no_local_sources: "Attach a folder first.",
    rate_limited: "The service is busy. Try again in a moment."
  };
  function reasonFor(code, status) {
    if (code && Object.prototype.hasOwnProperty.call(reasons, code)) return reasons[code];
    if (status === 401) return reasons.not_authenticated;
    if (status === 403) return "Your account isn’t allowed to do that.";
    if (status === 404) return reasons.not_found;
    if (status === 429) return reasons.rate_limited;
    if (status >= 500) return "The service had a problem. Try again later.";
    return "Something went wrong. Try again.";
  }
  // The code a host operation was refused with (its error's message).
  function codeOf(error) { return String(error && error.message !== undefined ? error.message : error); }
  // The service's error code in a reply, when it sent one.
  function replyCode(reply) {
    var error = reply && reply.value && reply.value.error;
    return error && typeof error.code === "string" ? error.code : null;
  }
  // A failed step: what did not happen, then why.
  function failedTo(what) {
    return function (error) { show(what + " " + reasonFor(codeOf(error))); };
  }
  function refused(what, reply) { show(what + " " + reasonFor(replyCode(reply), reply.status)); }

  function go(route) {
    state.route = route;
    tell("route", { route: route });
  }

  function loadHome() {
    state.items = null;
    api("GET", "/api/v1/library?kinds=canvas").then(function (reply) {
      if (reply.status >= 300) {
        state.items = [];
        return refused("The canvases couldn’t be listed.", reply);
      }
      var list = reply.value && (reply.value.items || (reply.value.data && reply.value.data.items)) || [];
      state.items = Array.isArray(list) ? list : [];
      render();
    }, function (error) { state.items = []; failedTo("The canvases couldn’t be listed.")(error); });
  }
  // A canvas is "loading" until the service answers, then "shown", "missing" (not in the account: deleted,
  // another account's, or never there) or "failed" (with the reason).
  function loadCanvas(id) {
    state.canvas = { id: id, phase: "loading", title: null, nodes: [] };
    state.question = null;
    var current = function () { return state.canvas && state.canvas.id === id ? state.canvas : null; };
    api("GET", "/api/v1/canvases/" + encodeURIComponent(id)).then(function (reply) {
      var canvas = current();
      if (!canvas) return;
      var record = reply.value && (reply.value.data && reply.value.data.canvas || reply.value);
      if (reply.status === 404 || reply.status === 410) {
        canvas.phase = "missing";
      } else if (reply.status >= 300 || !record || typeof record !== "object") {
        canvas.phase = "failed";
        canvas.reason = reasonFor(replyCode(reply), reply.status);
      } else {
        canvas.phase = "shown";
        takeRecord(canvas, record);
        loadSources(id);
        loadQuestion(id);
      }
      render();
    }, function (error) {
      var canvas = current();
      if (!canvas) return;
      canvas.phase = "failed";
      canvas.reason = reasonFor(codeOf(error));
      render();
    });
  }
  function takeRecord(canvas, record) {
    canvas.title = record.title || null;
    canvas.chatId = record.chat_id || null;
    canvas.nodes = Array.isArray(record.nodes) ? record.nodes : [];
  }
  // The shown canvas read again when the account says it changed (renamed in the sidebar or elsewhere, a note
  // or file added): the question, its answer and the draft stay.
  function refreshCanvas(id) {
    api("GET", "/api/v1/canvases/" + encodeURIComponent(id)).then(function (reply) {
      var canvas = state.canvas && state.canvas.id === id && state.canvas.phase === "shown" ? state.canvas : null;
      var record = reply.value && (reply.value.data && reply.value.data.canvas || reply.value);
      if (!canvas || reply.status >= 300 || !record || typeof record !== "object") return;
      takeRecord(canvas, record);
      render();
    }, function () {});
  }
  // The folders attached to this canvas, as the service knows them; this computer's folder states name
  // every folder it holds, of any canvas.
  function loadSources(id) {
    var current = function () { return state.canvas && state.canvas.id === id ? state.canvas : null; };
    api("GET", "/api/v1/canvases/" + encodeURIComponent(id) + "/sources").then(function (reply) {
      var canvas = current();
      if (!canvas) return;
      var list = reply.status < 300 && reply.value && reply.value.data && reply.value.data.sources;
      canvas.sources = (Array.isArray(list) ? list : []).map(function (source) { return source && source.id; });
      render();
    }, function () {
      var canvas = current();
      if (canvas) { canvas.sources = []; render(); }
    });
  }
  // Makes a canvas and shows it; a failure's reason goes to `failed`, or to a note without one.
  function createCanvas(failed) {
    var fail = function (reason) {
      if (failed) failed(reason);
      else show("The canvas couldn’t be made. " + reason);
    };
    api("POST", "/api/v1/canvases", { title: "Untitled canvas" }).then(function (reply) {
      var record = reply.value && (reply.value.data && reply.value.data.canvas || reply.value);
      if (reply.status >= 300 || !record || !record.id) return fail(reasonFor(replyCode(reply), reply.status));
      tell("run");
      go({ view: "canvas", canvasId: record.id });
    }, function (error) { fail(reasonFor(codeOf(error))); });
  }
  // "New canvas" from the app (its key, the sidebar's +) asks for the route {"view": "new"}: the page makes a
  // canvas and shows it; a failure stays there with the reason and another try.
  function makeNewCanvas() {
    state.making = { phase: "making" };
    render();
    createCanvas(function (reason) {
      if (state.route.view !== "new") return;
      state.making = { phase: "failed", reason: reason };
      render();
    });
  }

  // A folder question goes to the service, which hands it to this computer's folder work; its answer is read
  // back until it is complete.
  function ask(id, text) {
    state.question = { text: text, state: "asking", answer: "" };
    render();
    api("POST", "/api/v1/canvases/" + encodeURIComponent(id) + "/questions", { question: text }).then(function (reply) {
      var made = reply.value && reply.value.data && reply.value.data.question;
      if (reply.status >= 300 || !made || !made.id) {
        state.question = null;
        if (replyCode(reply) === "no_local_sources") return show(reasons.no_local_sources);
        return refused("The question couldn’t be asked.", reply);
      }
      state.question.id = made.id;
      follow(id, made.id);
    }, function (error) { state.question = null; failedTo("The question couldn’t be asked.")(error); });
  }
  // A canvas's folder questions are the account's: as the canvas opens (in a later start too) its newest one is
  // shown again with its answer, and followed while it is still being answered; one the person asked meanwhile
  // stays.
  function loadQuestion(id) {
    api("GET", "/api/v1/canvases/" + encodeURIComponent(id) + "/questions").then(function (reply) {
      var list = reply.status < 300 && reply.value && reply.value.data && reply.value.data.questions;
      var newest = Array.isArray(list) && list.length ? list[list.length - 1] : null;
      if (!newest || typeof newest.id !== "string" || state.question || !state.canvas || state.canvas.id !== id) return;
      state.question = { id: newest.id, text: newest.question || "", state: newest.state, answer: newest.text || "" };
      render();
      if (newest.state !== "completed") follow(id, newest.id);
    }, function () {});
  }
  function follow(id, job) {
    api("GET", "/api/v1/canvases/" + encodeURIComponent(id) + "/questions/" + encodeURIComponent(job)).then(function (reply) {
      var question = state.question;
      if (!question || question.id !== job || !state.canvas || state.canvas.id !== id) return;
      var now = reply.value && reply.value.data && reply.value.data.question;
      if (reply.status >= 300 || !now) return refused("The answer couldn’t be read.", reply);
      question.state = now.state;
      question.answer = now.text || "";
      render();
      if (now.state !== "completed") setTimeout(function () { follow(id, job); }, 500);
    }, failedTo("The answer couldn’t be read."));
  }

  function homeView() {
    var rows = (state.items || []).map(function (item) {
      var id = item.id || (item.canvas && item.canvas.id);
      // A button, so that the keyboard reaches and opens it as the pointer does.
      return el("button", { class: "row", type: "button", "data-id": id, onclick: function () { go({ view: "canvas", canvasId: id }); } },
        [el("span", { text: item.title || "Untitled canvas" })]);
    });
    return el("section", {}, [
      el("h1", { text: "Canvases" }),
      el("div", { class: "bar" }, [el("button", { class: "primary", id: "newCanvas", text: "New canvas", onclick: function () { createCanvas(); } })]),
      state.items === null ? el("p", { class: "muted", text: "Loading…" }) :
        rows.length ? el("div", {}, rows) : el("p", { class: "muted", text: "No canvases yet." })
    ]);
  }
  function folderViews(id) {
    var sources = state.canvas && state.canvas.id === id && state.canvas.sources || [];
    return state.folders.filter(function (f) { return sources.indexOf(f.source_id) >= 0; }).map(function (f) {
      var total = f.total || 0, files = f.files || 0;
      var share = total > 0 ? Math.min(100, Math.round(files * 100 / total)) : (f.phase === "indexed" ? 100 : 0);
      return el("div", { class: "row", "data-source": f.source_id }, [
        el("div", { style: "flex:1" }, [
          el("div", { text: (f.label || "Folder") + " · " + (f.phase || "") }),
          el("div", { class: "progress" }, [el("div", { style: "width:" + share + "%" })])
        ]),
        el("button", { text: "Re-index", onclick: function (e) { e.stopPropagation(); op("localSources.reindex", { sourceId: f.source_id }); } })
      ]);
    });
  }
  function backBar() {
    return el("div", { class: "bar" }, [el("button", { id: "backToLibrary", text: "‹ Library", onclick: function () { go({ view: "home", tab: "library" }); } })]);
  }
  // A canvas the service has not shown: still loading, not in the account, or not readable now.
  function canvasPlaceholder(canvas) {
    if (canvas.phase === "missing") {
      return el("section", { id: "canvasMissing" }, [
        backBar(),
        el("h1", { text: "Canvas not found" }),
        el("p", { class: "muted", text: "This canvas isn’t in your account. It may have been deleted, or it belongs to someone else." })
      ]);
    }
    if (canvas.phase === "failed") {
      return el("section", { id: "canvasFailed" }, [
        backBar(),
        el("h1", { text: "The canvas couldn’t be opened" }),
        el("p", { class: "muted", text: canvas.reason }),
        el("div", { class: "bar" }, [el("button", { id: "tryAgain", text: "Try again", onclick: function () { loadCanvas(canvas.id); render(); } })])
      ]);
    }
    return el("section", { id: "canvasLoading" }, [backBar(), el("p", { class: "muted", text: "Loading…" })]);
  }
  function canvasView() {
    var id = state.route.canvasId;
    if (state.canvas && state.canvas.id === id && state.canvas.phase !== "shown") return canvasPlaceholder(state.canvas);
    var kids = [
      backBar(),
      el("h1", { text: state.canvas && state.canvas.title || "Untitled canvas" }),
      el("div", { class: "bar" }, [
        el("button", { id: "attachFolder", text: "Attach a folder…", onclick: function () {
          // Nothing comes back when the person closed the chooser.
          op("localSources.attachWalkthrough", { canvasId: id }).then(function (source) {
            if (!source) return;
            // The service's answer to the folder's announcement, as folder work hands it on: {"source": {...}}.
            var made = source.source;
            if (made && made.id && state.canvas && state.canvas.id === id) {
              state.canvas.sources = (state.canvas.sources || []).concat([made.id]);
            }
            show("Folder attached.");
          }, failedTo("The folder couldn’t be attached."));
        } }),
        el("button", { id: "download", text: "Download", onclick: function () {
          op("download", { path: "/api/v1/canvases/" + encodeURIComponent(id) + "/export", filename: (state.canvas && state.canvas.title || "canvas") + ".md" })
            .then(function () {}, failedTo("The canvas couldn’t be downloaded."));
        } }),
        el("button", { id: "showPreview", text: "Preview", onclick: function () {
          op("previews.create", { html: "<!doctype html><body style='font-family:sans-serif'><h3>Preview</h3><p id=t></p><script>document.getElementById('t').textContent = 'Made at ' + new Date().toISOString();</script></body>" })
            .then(function (url) { state.preview = { canvasId: id, url: url }; render(); }, failedTo("The preview couldn’t be made."));
        } }),
        // Only a canvas with a chat of its own offers to open one.
        state.canvas && state.canvas.chatId ? el("button", { id: "openChat", text: "Open linked chat", onclick: function () {
          tell("navigate", { target: { kind: "chat", id: state.canvas.chatId } });
        } }) : null
      ]),
      el("h2", { text: "Folders on this computer" })
    ];
    var notes = (state.canvas && state.canvas.nodes || []).map(function (node) {
      var files = (node.attachments || []).map(function (file) {
        return el("div", { class: "file", "data-document": file.document_id, text: file.filename || "Document" });
      });
      return el("div", { class: "node", "data-node": node.id }, [el("div", { text: node.title || "Note" })].concat(files));
    });
    if (notes.length) kids.splice(3, 0, el("div", { class: "notes" }, notes));
    var folders = folderViews(id);
    kids.push(folders.length ? el("div", {}, folders) : el("p", { class: "muted", text: "No folder attached." }));
    var field = el("input", { id: "questionText", type: "text", placeholder: "Ask about the attached folders" });
    field.value = state.draft || "";
    field.addEventListener("input", function () { state.draft = field.value; });
    kids.push(el("form", { class: "bar ask", id: "askForm" }, [field, el("button", { class: "primary", id: "ask", type: "submit", text: "Ask" })]));
    var question = state.question;
    if (question) {
      var waiting = question.state === "completed" ? null :
        el("p", { class: "muted", id: "questionState", text: question.answer ? "Answering…" : "Reading the folder on this computer…" });
      kids.push(el("div", { class: "answer", id: "answer" }, [
        el("div", { class: "muted", text: question.text }),
        question.answer ? el("p", { id: "answerText", text: question.answer }) : null,
        waiting
      ]));
    }
    var section = el("section", {}, kids);
    var form = section.querySelector("#askForm");
    form.addEventListener("submit", function (e) {
      e.preventDefault();
      var text = field.value.trim();
      state.draft = "";
      if (text) ask(id, text);
    });
    return section;
  }
  function newCanvasView() {
    if (state.making && state.making.phase === "failed") {
      return el("section", { id: "newCanvasFailed" }, [
        backBar(),
        el("h1", { text: "The canvas couldn’t be made" }),
        el("p", { class: "muted", text: state.making.reason }),
        el("div", { class: "bar" }, [el("button", { id: "tryAgain", text: "Try again", onclick: makeNewCanvas })])
      ]);
    }
    return el("section", { id: "newCanvasMaking" }, [backBar(), el("p", { class: "muted", text: "Making a canvas…" })]);
  }
  function signInView() {
    return el("section", {}, [
      el("h1", { text: "Canvases" }),
      el("p", { class: "muted", text: "Sign in to see your canvases." }),
      el("button", { class: "primary", id: "signIn", text: "Sign in", onclick: function () { op("signIn"); } })
    ]);
  }
  // The canvas shown whole (not a placeholder) gets its preview area: "none" until a preview is made.
  function previewKey() {
    if (!state.session || !state.session.user || state.route.view !== "canvas" || !state.route.canvasId) return "";
    var id = state.route.canvasId;
    if (state.canvas && state.canvas.id === id && state.canvas.phase !== "shown") return "";
    return state.preview && state.preview.canvasId === id ? state.preview.url : "none";
  }
  function renderPreview() {
    var key = previewKey();
    if (key === previewShown) return;
    previewShown = key;
    if (!key) return previewArea.replaceChildren();
    // A frame costs the engine a few hundred milliseconds to make: there is one only once a preview exists.
    previewArea.replaceChildren(el("h2", { text: "Preview" }), key === "none" ?
      el("p", { class: "muted", id: "previewNone", text: "No preview yet." }) :
      el("iframe", { sandbox: "allow-scripts", id: "preview", title: "Preview", src: key }));
  }
  function render() {
    applyAppearance();
    var page;
    if (!state.session || !state.session.user) page = signInView();
    else if (state.route.view === "canvas" && state.route.canvasId) page = canvasView();
    else if (state.route.view === "new") page = newCanvasView();
    else page = homeView();
    // Pushes redraw the page while the person types: the field keeps its focus and caret.
    var focused = document.activeElement && document.activeElement.id;
    var caret = focused === "questionText" ? document.activeElement.selectionStart : null;
    view.replaceChildren(page);
    renderPreview();
    var again = focused && document.getElementById(focused);
    if (again) {
      again.focus();
      if (caret !== null) again.setSelectionRange(caret, caret);
    }
    if (state.note) view.prepend(el("div", { class: "note", id: "note", text: state.note }));
  }
  function routeChanged() {
    state.note = null;
    if (state.route.view === "canvas" && state.route.canvasId) loadCanvas(state.route.canvasId);
    else if (state.route.view === "new") return makeNewCanvas();
    else loadHome();
    render();
  }

  window.orvanHost = {
    event: function (cursor, kind, data) {
      if (!kind) return;
      var about = data && typeof data === "object" ? data : {};
      var canvasChange = kind.indexOf("canvas.") === 0 || (kind === "lifecycle.updated" && (!about.kind || about.kind === "canvas"));
      var id = state.route.view === "canvas" && state.route.canvasId;
      if (!id) {
        if (canvasChange && state.route.view !== "new") loadHome();
        return;
      }
      var contentChange = kind.indexOf("node.") === 0 || kind === "attachments.updated";
      if ((canvasChange || contentChange) && (!about.canvas_id || about.canvas_id === id)) refreshCanvas(id);
    },
    showCanvas: function (route) { state.route = route || { view: "home", tab: "library" }; routeChanged(); },
    showReader: function (slug, open) { state.reader = { slug: slug, open: open }; render(); },
    setContextOffers: function (offers) { state.offers = offers || []; },
    setAppearance: function (appearance) { state.appearance = appearance || {}; render(); },
    setSession: function (session) { state.session = session || { user: null }; routeChanged(); },
    setDeviceId: function (id) { state.deviceId = id; },
    setLocalProgress: function (value) { state.progress = value || {}; },
    setFolderStates: function (states) { state.folders = Array.isArray(states) ? states : []; if (state.route.view === "canvas") render(); }
  };

  try {
    routeChanged();
    tell("ready");
  } catch (e) {
    tell("failed", { message: String(e && e.message || e) });
  }
})();
