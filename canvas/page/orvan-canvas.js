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
    note: null
  };
  var app = document.getElementById("app");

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
  function failed(code) { show("That didn’t work (" + String(code && code.message || code) + ")."); }

  function go(route) {
    state.route = route;
    tell("route", { route: route });
  }

  function loadHome() {
    state.items = null;
    api("GET", "/api/v1/library?kinds=canvas").then(function (reply) {
      var list = reply.value && (reply.value.items || (reply.value.data && reply.value.data.items)) || [];
      state.items = Array.isArray(list) ? list : [];
      render();
    }, failed);
  }
  function loadCanvas(id) {
    state.canvas = { id: id, title: null, nodes: [] };
    state.question = null;
    api("GET", "/api/v1/canvases/" + encodeURIComponent(id)).then(function (reply) {
      if (state.canvas && state.canvas.id === id && reply.value) {
        var record = reply.value.data && reply.value.data.canvas || reply.value;
        state.canvas.title = record.title || null;
        state.canvas.chatId = record.chat_id || null;
        state.canvas.nodes = Array.isArray(record.nodes) ? record.nodes : [];
      }
      render();
    }, failed);
  }
  function createCanvas() {
    api("POST", "/api/v1/canvases", { title: "Untitled canvas" }).then(function (reply) {
      var record = reply.value && (reply.value.data && reply.value.data.canvas || reply.value);
      if (reply.status >= 300 || !record || !record.id) return show("The canvas couldn’t be made.");
      tell("run");
      go({ view: "canvas", canvasId: record.id });
    }, failed);
  }

  // A folder question goes to the service, which hands it to this computer's folder work; its answer is read
  // back until it is complete.
  function ask(id, text) {
    state.question = { text: text, state: "asking", answer: "" };
    render();
    api("POST", "/api/v1/canvases/" + encodeURIComponent(id) + "/questions", { question: text }).then(function (reply) {
      var made = reply.value && reply.value.data && reply.value.data.question;
      if (reply.status >= 300 || !made || !made.id) {
        var code = reply.value && reply.value.error && reply.value.error.code;
        state.question = null;
        return show(code === "no_local_sources" ? "Attach a folder first." : "The question couldn’t be asked.");
      }
      state.question.id = made.id;
      follow(id, made.id);
    }, failed);
  }
  function follow(id, job) {
    api("GET", "/api/v1/canvases/" + encodeURIComponent(id) + "/questions/" + encodeURIComponent(job)).then(function (reply) {
      var question = state.question;
      if (!question || question.id !== job || !state.canvas || state.canvas.id !== id) return;
      var now = reply.value && reply.value.data && reply.value.data.question;
      if (!now) return show("The answer couldn’t be read.");
      question.state = now.state;
      question.answer = now.text || "";
      render();
      if (now.state !== "completed") setTimeout(function () { follow(id, job); }, 500);
    }, failed);
  }

  function homeView() {
    var rows = (state.items || []).map(function (item) {
      var id = item.id || (item.canvas && item.canvas.id);
      return el("div", { class: "row", "data-id": id, onclick: function () { go({ view: "canvas", canvasId: id }); } },
        [el("span", { text: item.title || "Untitled canvas" })]);
    });
    return el("section", {}, [
      el("h1", { text: "Canvases" }),
      el("div", { class: "bar" }, [el("button", { class: "primary", id: "newCanvas", text: "New canvas", onclick: createCanvas })]),
      state.items === null ? el("p", { class: "muted", text: "Loading…" }) :
        rows.length ? el("div", {}, rows) : el("p", { class: "muted", text: "No canvases yet." })
    ]);
  }
  function folderViews(id) {
    return state.folders.filter(function (f) { return !f.canvas_id || f.canvas_id === id || true; }).map(function (f) {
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
  function canvasView() {
    var id = state.route.canvasId;
    // A frame costs the engine a few hundred milliseconds to make: there is one only once a preview exists.
    var preview = state.preview && state.preview.canvasId === id ?
      el("iframe", { sandbox: "allow-scripts", id: "preview", title: "Preview", src: state.preview.url }) :
      el("p", { class: "muted", id: "previewNone", text: "No preview yet." });
    var kids = [
      el("div", { class: "bar" }, [el("button", { text: "‹ Library", onclick: function () { go({ view: "home", tab: "library" }); } })]),
      el("h1", { text: state.canvas && state.canvas.title || "Canvas" }),
      el("div", { class: "bar" }, [
        el("button", { id: "attachFolder", text: "Attach a folder…", onclick: function () {
          op("localSources.attachWalkthrough", { canvasId: id }).then(function () { show("Folder attached."); }, failed);
        } }),
        el("button", { id: "download", text: "Download", onclick: function () {
          op("download", { path: "/api/v1/canvases/" + encodeURIComponent(id) + "/export", filename: (state.canvas && state.canvas.title || "canvas") + ".md" })
            .then(function () {}, failed);
        } }),
        el("button", { id: "showPreview", text: "Preview", onclick: function () {
          op("previews.create", { html: "<!doctype html><body style='font-family:sans-serif'><h3>Preview</h3><p id=t></p><script>document.getElementById('t').textContent = 'Made at ' + new Date().toISOString();</script></body>" })
            .then(function (url) { state.preview = { canvasId: id, url: url }; render(); }, failed);
        } }),
        el("button", { id: "openChat", text: "Open linked chat", onclick: function () {
          tell("navigate", { target: { kind: "chat", id: state.canvas && state.canvas.chatId || "chat-1" } });
        } })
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
    kids.push(el("h2", { text: "Preview" }), preview);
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
  function signInView() {
    return el("section", {}, [
      el("h1", { text: "Canvases" }),
      el("p", { class: "muted", text: "Sign in to see your canvases." }),
      el("button", { class: "primary", id: "signIn", text: "Sign in", onclick: function () { op("signIn"); } })
    ]);
  }
  function render() {
    applyAppearance();
    var view;
    if (!state.session || !state.session.user) view = signInView();
    else if (state.route.view === "canvas" && state.route.canvasId) view = canvasView();
    else view = homeView();
    // Pushes redraw the page while the person types: the field keeps its focus and caret.
    var focused = document.activeElement && document.activeElement.id;
    var caret = focused === "questionText" ? document.activeElement.selectionStart : null;
    app.replaceChildren(view);
    var again = focused && document.getElementById(focused);
    if (again) {
      again.focus();
      if (caret !== null) again.setSelectionRange(caret, caret);
    }
    if (state.note) app.prepend(el("div", { class: "note", id: "note", text: state.note }));
  }
  function routeChanged() {
    state.note = null;
    if (state.route.view === "canvas" && state.route.canvasId) loadCanvas(state.route.canvasId);
    else loadHome();
    render();
  }

  window.orvanHost = {
    event: function (cursor, kind, data) {
      if (kind && kind.indexOf("canvas.") === 0 && state.route.view !== "canvas") loadHome();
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
