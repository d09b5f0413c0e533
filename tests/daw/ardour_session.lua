-- One headless Ardour session for the DAW-level tests, run by ardour7-lua on the dummy
-- audio backend. Arguments are key=value words:
--
--   mode=create|reopen   create a session with a MIDI track playing Corvane, or open one
--   dir=PATH name=NAME   the session folder and its name
--   format=LV2|VST3      plug-in format (create)
--   plugin=ID            LV2 URI or VST3 name (create)
--   note=N:VEL:START:LEN a note in the MIDI region, START and LEN in beats (create; repeatable)
--   preset=LABEL         program or preset to load through Ardour's preset list (create)
--   probe=LABEL          report whether the plug-in offers a preset of this label (repeatable)
--   param=NAME=VALUE     set a plug-in control by its name to VALUE in the control's own
--                        units (repeatable)
--   length=SECONDS       length of the region and of the export
--   export=PATH.wav      export the session to this file, both channels, with the export
--   export_preset=ID     preset of this id (the caller puts it in Ardour's export folder)
--   snapshot=NAME        save the session afterwards, under this snapshot name (empty: its own)
--
-- Everything worth checking is printed on lines "corvane-daw<TAB>key<TAB>value...".

local opts = { params = {}, notes = {}, probes = {}, length = "3" }
for _, word in ipairs(arg) do
    local key, value = word:match("^([^=]+)=(.*)$")
    assert(key, "argument is not key=value: " .. word)
    if key == "param" then
        table.insert(opts.params, value)
    elseif key == "note" then
        table.insert(opts.notes, value)
    elseif key == "probe" then
        table.insert(opts.probes, value)
    else
        opts[key] = value
    end
end

local rate = 48000

local function report(key, ...)
    local words = { "corvane-daw", key }
    for _, v in ipairs({ ... }) do
        table.insert(words, tostring(v))
    end
    print(table.concat(words, "\t"))
end

local function fail(message)
    report("error", message)
    error(message)
end

local function plugin_type(name)
    if name == "LV2" then
        return ARDOUR.PluginType.LV2
    elseif name == "VST3" then
        return ARDOUR.PluginType.VST3
    end
    fail("unknown plug-in format " .. tostring(name))
end

local function corvane_insert()
    for route in Session:get_routes():iter() do
        local track = route:to_track()
        if not track:isnil() then
            local instrument = route:the_instrument()
            if not instrument:isnil() then
                return track, instrument
            end
        end
    end
    fail("no track with an instrument in the session")
end

-- Every control Ardour offers for the plug-in, by the name it shows: the plug-in's
-- parameters (VST3) or the properties it declares writable (LV2, which Ardour 7 names
-- "property-URI" and labels with the property's label).
local function controls(processor)
    local found = {}
    local automatable = processor:to_automatable()
    for parameter in automatable:all_automatable_params():iter() do
        local control = automatable:automation_control(parameter, false)
        if not control:isnil() then
            local label = control:desc().label
            found[(label ~= nil and label ~= "") and label or control:name()] = control
        end
    end
    return found
end

-- Half a second of audio blocks and wall-clock time, for a change to go round: the process
-- thread applies it, and the plug-in's message thread echoes what it loaded to the host, as
-- it would between a user's clicks.
local function settle()
    for _ = 1, 25 do
        ARDOUR.LuaAPI.wait_for_process_callback(1, 100)
        ARDOUR.LuaAPI.usleep(20000)
    end
end

local function report_control(prefix, name, control)
    report(prefix, name, string.format("%.9g", control:get_value()),
           string.format("%.9g", control:lower()), string.format("%.9g", control:upper()))
end

local function set_parameters(processor)
    local all = controls(processor)
    for _, spec in ipairs(opts.params) do
        local name, value = spec:match("^(.-)=(.*)$")
        local control = all[name]
        if control == nil then
            for shown in pairs(all) do
                report("has-control", shown)
            end
            fail("no control named " .. tostring(name))
        end
        local target = tonumber(value)
        control:set_value(target, PBD.GroupControlDisposition.NoGroup)
        report("set", name, string.format("%.9g", target))
    end
    settle()
    for name, control in pairs(all) do
        report_control("control", name, control)
    end
end

local function load_preset(plugin)
    local record = plugin:preset_by_label(opts.preset)
    if record == nil or not record.valid then
        fail("no preset labelled " .. opts.preset)
    end
    report("preset-uri", record.uri)
    if not plugin:load_preset(record) then
        fail("loading preset " .. opts.preset .. " failed")
    end
    settle()
    local last = plugin:last_preset()
    report("last-preset", last.label, last.uri)
end

local function add_region(track, seconds)
    -- Ardour's Lua interface has no call that makes an empty MIDI source; bouncing the
    -- empty track without processing gives a MIDI region of the wanted length.
    local region = track:bounce_range(0, seconds * rate, ARDOUR.InterThreadInfo(),
                                      ARDOUR.LuaAPI.nil_proc(), false, "notes", false)
    if region:isnil() then
        fail("could not make a MIDI region")
    end
    local midi = region:to_midiregion()
    local model = midi:model()
    local command = model:new_note_diff_command("notes")
    for _, spec in ipairs(opts.notes) do
        local note, velocity, start, length = spec:match("^(%d+):(%d+):([%d.]+):([%d.]+)$")
        assert(note, "note is not N:VEL:START:LEN: " .. spec)
        local function beats(b)
            local whole = math.floor(tonumber(b))
            return Temporal.Beats(whole, math.floor((tonumber(b) - whole) * 1920 + 0.5))
        end
        command:add(ARDOUR.LuaAPI.new_noteptr(0, beats(start), beats(length),
                                              tonumber(note), tonumber(velocity)))
    end
    model:apply_command(Session, command)
    track:playlist():add_region(region, Temporal.timepos_t(0), 1, false)
    report("region", region:position():samples(), region:length():samples())
end

local function export(seconds)
    local path = opts.export
    local folder, file = path:match("^(.*)/([^/]+)%.wav$")
    assert(folder, "export path must end in .wav: " .. path)
    local exporter = Session:simple_export()
    exporter:set_folder(folder)
    exporter:set_name(file)
    exporter:set_range(0, seconds * rate)
    if not exporter:set_preset(opts.export_preset) then
        fail("no export preset " .. tostring(opts.export_preset))
    end
    if not exporter:check_outputs() then
        fail("the export has no outputs")
    end
    if not exporter:run_export() then
        fail("export failed")
    end
    report("exported", path)
end

-- The session

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
if backend:isnil() then
    fail("no dummy audio backend")
end
if AudioEngine:start(false) ~= 0 then
    fail("the audio engine did not start")
end

local seconds = tonumber(opts.length)

if opts.mode == "create" then
    if not create_session(opts.dir, opts.name, rate) then
        fail("could not create the session")
    end
    local type_ = plugin_type(opts.format)
    for info in ARDOUR.LuaAPI.list_plugins():iter() do
        if info.type == type_ then
            report("plugin", info.name, info.unique_id, info.path, info:is_instrument())
        end
    end
    local info = ARDOUR.LuaAPI.new_plugin_info(opts.plugin, type_)
    if info:isnil() then
        fail("Ardour did not discover " .. opts.plugin)
    end
    for preset in info:get_presets(false):iter() do
        report("preset", preset.label, preset.uri)
    end
    local tracks = Session:new_midi_track(
        ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
        true, info, nil, nil, 1, "Synth", ARDOUR.PresentationInfo.max_order,
        ARDOUR.TrackMode.Normal, true)
    if tracks:size() ~= 1 then
        fail("no MIDI track was made")
    end
    local track, instrument = corvane_insert()
    report("instrument", instrument:name(), instrument:to_insert():type())
    -- A VST3 plug-in's programs are presets of the instance, not of the plug-in's description.
    local plugin = instrument:to_insert():plugin(0)
    for _, label in ipairs(opts.probes) do
        local record = plugin:preset_by_label(label)
        if record ~= nil and record.valid then
            report("offers-preset", label, record.uri)
        end
    end
    add_region(track, seconds)
    if opts.preset then
        load_preset(plugin)
    end
    set_parameters(instrument)
elseif opts.mode == "reopen" then
    if not load_session(opts.dir, opts.name) then
        fail("could not open the session")
    end
    local _, instrument = corvane_insert()
    report("instrument", instrument:name(), instrument:to_insert():type())
    local last = instrument:to_insert():plugin(0):last_preset()
    report("last-preset", last.label, last.uri)
    set_parameters(instrument)
else
    fail("unknown mode " .. tostring(opts.mode))
end

if opts.export then
    export(seconds)
end
if opts.snapshot ~= nil then
    if Session:save_state(opts.snapshot, false, false, false, false, false) ~= 0 then
        fail("saving the session failed")
    end
    report("saved", opts.snapshot)
end
close_session()
report("done")
