-- Run by Ardour's headless Lua session tool (ardour7-lua) on a running JACK server.
--
--   ardour7-lua ardour-session.lua create SESSION_FOLDER VST3_UID LV2_URI
--   ardour7-lua ardour-session.lua check  SESSION_FOLDER VST3_UID LV2_URI
--
-- create: a session with one stereo track per format, each with the plug-in inserted;
-- sets the parameters below, rolls the transport, reads them back and saves.
-- check: loads that session in a fresh process, rolls again, reads the VST3's
-- parameters back and saves a snapshot "reloaded".
-- Any failure raises an error, which makes the tool exit non-zero.
--
-- Ardour neither stores the values of an LV2 plug-in's parameters that are patch
-- properties (this plug-in's) in the session nor learns them from the plug-in after a
-- reload: its property controls read 0 then. The plug-in's own state holds them, so
-- the calling script reads the LV2 values from the state files the plug-in wrote. The
-- "expect" line printed here lists them.

local phase, folder, vst3_uid, lv2_uri = arg[1], arg[2], arg[3], arg[4]
local session_name = "vortane-hosts"

-- id, VST3 parameter name, plain value (LV2 properties), normalised value (VST3)
local settings = {
    { "mix",             "Mix",          0.25, 0.25 },
    { "level",           "Level",        -6.0, 0.375 },
    { "tilt",            "Tilt",          3.0, 0.625 },
    { "width",           "Width",         1.5, 0.75 },
    { "sat",             "Saturation",    0.6, 0.6 },
    { "vintage",         "Vintage",       1.0, 1.0 },
    { "safeLimiterMode", "Limiter Mode",  2.0, 1.0 },
    { "depthOne",        "One Depth",     0.4, 0.4 },
    { "waveformOne",     "One Waveform",  3.0, 0.75 },
    { "powerTwo",        "Two Power",     0.0, 0.0 },
    { "panTwo",          "Two Pan",      -0.5, 0.25 },
}

local formats = {
    { track = "LV2",  type = ARDOUR.PluginType.LV2,  id = lv2_uri },
    { track = "VST3", type = ARDOUR.PluginType.VST3, id = vst3_uid },
}

local function fail (message)
    error ("FAILED: " .. message, 0)
end

local function check (condition, message)
    if not condition then fail (message) end
end

local function wait_until (seconds, condition)
    for _ = 1, seconds * 20 do
        if condition () then return true end
        ARDOUR.LuaAPI.usleep (50000)
    end
    return condition ()
end

-- The plug-in's LV2 parameters are patch properties, which Ardour keeps as
-- property controls named "property-<uri>:<id>".
local function lv2_control (proc, id)
    local automatable = proc:to_automatable ()
    for p in automatable:all_automatable_params ():iter () do
        local control = automatable:automation_control (p, false)
        if not control:isnil () and control:name () == "property-" .. lv2_uri .. ":" .. id then
            return control
        end
    end
    fail ("LV2 property " .. id .. " not found")
end

local function vst3_index (proc, name)
    local plugin = proc:to_insert ():plugin (0)
    for i = 0, plugin:parameter_count () - 1 do
        if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) and plugin:parameter_label (i) == name then
            return i
        end
    end
    fail ("VST3 parameter " .. name .. " not found")
end

local function set_parameters (format, proc)
    for _, s in ipairs (settings) do
        if format.type == ARDOUR.PluginType.LV2 then
            lv2_control (proc, s[1]):set_value (s[3], PBD.GroupControlDisposition.NoGroup)
        else
            check (ARDOUR.LuaAPI.set_processor_param (proc, vst3_index (proc, s[2]), s[4]), "set " .. s[2])
        end
    end
end

local function check_parameters (format, proc, when)
    for _, s in ipairs (settings) do
        local value, expected
        if format.type == ARDOUR.PluginType.LV2 then
            value, expected = lv2_control (proc, s[1]):get_value (), s[3]
        else
            value, expected = ARDOUR.LuaAPI.get_processor_param (proc, vst3_index (proc, s[2]), true), s[4]
        end
        check (math.abs (value - expected) < 1.0e-3,
               string.format ("%s %s %s: %s, expected %s", format.track, s[1], when, tostring (value), tostring (expected)))
    end
    print (string.format ("%s: %d parameters read back equal %s", format.track, #settings, when))
end

local function roll (seconds)
    local start = Session:transport_sample ()
    Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
    check (wait_until (10, function () return Session:transport_rolling () end), "the transport does not roll")
    ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))
    Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
    check (wait_until (10, function () return not Session:transport_rolling () end), "the transport does not stop")
    local played = Session:transport_sample () - start
    check (played > 0, "the transport did not move")
    print (string.format ("rolled %d samples", played))
end

local function plugin_on_track (format)
    local route = Session:route_by_name (format.track)
    check (not route:isnil (), "no track " .. format.track)
    local proc = route:nth_plugin (0)
    check (not proc:isnil (), "no plug-in on track " .. format.track)
    check (proc:to_insert ():plugin (0):name () == "vortane", "track " .. format.track .. " holds " .. proc:to_insert ():plugin (0):name ())
    check (proc:active (), "the plug-in on track " .. format.track .. " is inactive")
    return proc
end

check (phase == "create" or phase == "check", "usage: ardour-session.lua create|check FOLDER VST3_UID LV2_URI")
check (AudioEngine:set_backend ("JACK", "vortane-hosts", "") ~= nil, "no JACK backend")

if phase == "create" then
    check (create_session (folder, session_name, 48000) ~= nil, "cannot create a session in " .. folder)
    -- One caller of the JACK client fewer (see ardour-test.sh): no timebase master.
    Session:cfg ():set_jack_time_master (false)

    for _, format in ipairs (formats) do
        local tracks = Session:new_audio_track (2, 2, nil, 1, format.track, ARDOUR.PresentationInfo.max_order,
                                                ARDOUR.TrackMode.Normal, true)
        check (tracks:size () == 1, "cannot add track " .. format.track)
        local track = tracks:front ()
        check (track:n_inputs ():n_audio () == 2, format.track .. " track is not stereo")

        local proc = ARDOUR.LuaAPI.new_plugin (Session, format.id, format.type, "")
        check (not proc:isnil (), "Ardour cannot load the " .. format.track .. " plug-in " .. format.id)
        check (track:add_processor_by_index (proc, 0, nil, true) == 0, "cannot insert the " .. format.track .. " plug-in")
        set_parameters (format, proc)
    end

    roll (1.0)

    for _, format in ipairs (formats) do
        check_parameters (format, plugin_on_track (format), "after rolling")
    end

    check (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
    print ("saved " .. folder)

    local expectations = {}
    for _, s in ipairs (settings) do
        expectations[#expectations + 1] = s[1] .. "=" .. tostring (s[3])
    end
    print ("expect " .. table.concat (expectations, " "))
else
    check (load_session (folder, session_name) ~= nil, "cannot load the session in " .. folder)
    roll (0.5)

    check_parameters (formats[2], plugin_on_track (formats[2]), "after reloading")
    plugin_on_track (formats[1])

    check (Session:save_state ("reloaded", false, false, false, false, false) == 0, "cannot save the reloaded session")
    print ("saved the reloaded session as a snapshot")
end

close_session ()
